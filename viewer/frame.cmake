# Pure logic of the viewer: no windows, testable without a display.
add_library(vl_viewer_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ViewerCommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelParameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RendererJobs.cpp
)
target_include_directories(vl_viewer_logic PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_logic PUBLIC vl_common PRIVATE vl_wx_base)

# The main frame's window base (forms/ holds the bases, written by hand).
add_library(vl_viewer_forms STATIC
  ${CMAKE_CURRENT_LIST_DIR}/forms/_MainFrame.cpp
)
target_include_directories(vl_viewer_forms PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_forms PUBLIC vl_wx_gui)

# The stored settings and their range-checked readers (no windows).
add_library(vl_viewer_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ViewerSettings.cpp
)
target_include_directories(vl_viewer_settings PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_settings PRIVATE vl_wx_base)

# Window helpers shared by every viewer window.
add_library(vl_viewer_windows STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DialogKeyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModalLoops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RefusedDuringJob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowLayout.cpp
)
target_include_directories(vl_viewer_windows PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_windows PUBLIC vl_viewer_settings vl_wx_gui PRIVATE vl_toolkit)

# The main frame over the renderer, its environment and the IPC server.
add_library(vl_viewer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MainFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameNavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameMenuCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameHostCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RendererHandOver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewerStartUp.cpp
)
target_include_directories(vl_viewer PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer PUBLIC vl_viewer_logic vl_viewer_forms vl_viewer_windows vl_viewer_ipc vl_renderer
                      vl_background vl_navigation vl_toolkit)

# The viewer program, staged beside the extension.
add_executable(VLApp ${CMAKE_CURRENT_LIST_DIR}/VLApp.cpp)
target_link_libraries(VLApp PRIVATE vl_viewer vl_platform_gl)
set_target_properties(VLApp PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VL_STAGE_DIR})
