vl_add_test(NAME background_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BackgroundTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SunDateTimeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkyImagesTest.cpp
  LIBS vl_background vl_freeimage)
