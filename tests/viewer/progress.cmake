vl_add_test(NAME progress_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/ProgressCancelDialogTest.cpp
  LIBS vl_viewer_progress
  LABELS gui)
