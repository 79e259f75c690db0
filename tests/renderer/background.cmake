# The background: sky faces, cube maps, sun light and lookups; the sun's date and
# time; the sky images saved under build/sky-images; the background in a renderer.
vl_add_test(NAME background_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BackgroundTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BackgroundRenderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SunDateTimeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkyImagesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SanitizerSuppressions.cpp
  LIBS vl_background vl_freeimage vl_platform_fs)
