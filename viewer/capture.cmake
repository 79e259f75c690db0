# Image capture: its settings dialog and file formats, the main frame's command
# (MainFrameCapture.cpp), and the log window.
add_library(vl_viewer_capture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/forms/_CaptureImageDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/_LogPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaptureFileFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaptureSize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaptureImageDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogPanel.cpp
)
target_include_directories(vl_viewer_capture PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_capture PUBLIC vl_viewer_windows vl_renderer vl_wx_gui)
target_sources(vl_viewer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainFrameCapture.cpp)
target_link_libraries(vl_viewer PUBLIC vl_viewer_capture)
