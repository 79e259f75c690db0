# Pure logic of the viewer: no windows, testable without a display.
add_library(vl_viewer_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ViewerCommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelParameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageDisplay.cpp
)
target_include_directories(vl_viewer_logic PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_logic PUBLIC vl_common PRIVATE vl_wx_base)

# Generated window bases.
add_library(vl_viewer_forms STATIC
  ${CMAKE_CURRENT_LIST_DIR}/forms/_MainFrame.cpp
)
target_include_directories(vl_viewer_forms PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_forms PUBLIC vl_wx_gui)

# Window helpers shared by every viewer window.
add_library(vl_viewer_windows STATIC
  ${CMAKE_CURRENT_LIST_DIR}/WindowLayout.cpp
)
target_include_directories(vl_viewer_windows PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_windows PUBLIC vl_wx_gui)
