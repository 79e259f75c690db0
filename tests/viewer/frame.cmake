vl_add_test(NAME viewer_logic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewerCommandLineTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ModelParametersTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ImageDisplayTest.cpp
  LIBS vl_viewer_logic)

vl_add_test(NAME viewer_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameFormTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WindowLayoutTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ImagesTest.cpp
  LIBS vl_viewer_forms vl_viewer_windows
  LABELS gui)

vl_add_test(NAME viewer_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameTest.cpp
  LIBS vl_viewer
  LABELS gui)

# The real viewer program started by the real client.
vl_add_test(NAME viewer_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewerEndToEndTest.cpp
  LIBS vl_extension_ipc vl_platform_x11 vl_freeimage
  LABELS e2e)
add_dependencies(viewer_e2e_tests VLApp stage_assets)
# It reads the screen: no other test's windows may stand over the viewer's.
set_tests_properties(viewer_e2e_tests PROPERTIES RUN_SERIAL TRUE)
