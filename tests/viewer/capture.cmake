vl_add_test(NAME capture_dialog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/CaptureImageDialogTest.cpp
  LIBS vl_viewer_capture
  LABELS gui)

vl_add_test(NAME capture_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameTestSupport.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MainFrameCaptureTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameLogWindowTest.cpp
  LIBS vl_viewer
  LABELS gui)
