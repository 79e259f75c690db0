# The long jobs' owner (JobRunner) and its progress window.
add_library(vl_viewer_progress STATIC
  ${CMAKE_CURRENT_LIST_DIR}/forms/_ProgressCancelDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgressCancelDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobRunner.cpp
)
target_include_directories(vl_viewer_progress PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_progress PUBLIC vl_viewer_windows vl_viewer_logic vl_wx_gui)
target_link_libraries(vl_viewer PUBLIC vl_viewer_progress)
