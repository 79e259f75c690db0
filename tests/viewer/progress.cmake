vl_add_test(NAME progress_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/ProgressCancelDialogTest.cpp
  LIBS vl_viewer_progress
  LABELS gui)

# The job runner in its corners, with fake jobs.
vl_add_test(NAME job_runner_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/JobRunnerTest.cpp
  LIBS vl_viewer_progress
  LABELS gui)
