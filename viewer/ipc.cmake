# The viewer's IPC server and command interface (no GUI: the viewer program links it).
add_library(vl_viewer_ipc STATIC
  ${CMAKE_CURRENT_LIST_DIR}/IpcInterfaceApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IpcDispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GuiWatchdog.cpp
)
target_include_directories(vl_viewer_ipc PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_ipc PUBLIC vl_common vl_platform_ipc vl_platform_thread)
