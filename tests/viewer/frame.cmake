vl_add_test(NAME viewer_logic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewerCommandLineTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ModelParametersTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ImageDisplayTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RendererJobsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/GuiWatchdogTest.cpp
  LIBS vl_viewer_logic vl_viewer_ipc)

vl_add_test(NAME viewer_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameFormTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WindowLayoutTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ImagesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ViewerSettingsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GuiWatchdogLoopsTest.cpp
  LIBS vl_viewer_forms vl_viewer_windows vl_platform_fs vl_viewer_ipc vl_toolkit
  LABELS gui)

vl_add_test(NAME viewer_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameTestSupport.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MainFrameTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameCommandsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MainFrameNavigationTest.cpp
  LIBS vl_viewer
  LABELS gui)
# Twenty-seven frames, each rendering a room: minutes on a slow or busy machine.
vl_set_timeout(300 viewer_frame_tests)

# The host's close queued while each handler that stops the renderer runs.
vl_add_test(NAME viewer_close_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameTestSupport.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MainFrameCloseTest.cpp
  LIBS vl_viewer
  LABELS gui)

# The real viewer program started by the real client.
vl_add_test(NAME viewer_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewerEndToEndTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HostSide.cpp
  LIBS vl_extension_ipc vl_platform_x11 vl_freeimage vl_platform_fs
  LABELS e2e)
add_dependencies(viewer_e2e_tests VLApp stage_assets)
# It reads the screen: no other test's windows may stand over the viewer's.
set_tests_properties(viewer_e2e_tests PROPERTIES RUN_SERIAL TRUE)

# The viewer's frame with a scripted user, started by the real client in place of
# the viewer program: navigation and commands end to end.
add_executable(viewer_test_driver ${CMAKE_CURRENT_LIST_DIR}/ViewerTestDriver.cpp)
target_link_libraries(viewer_test_driver PRIVATE vl_viewer)
vl_add_test(NAME viewer_commands_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewerCommandsEndToEndTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HostSide.cpp
  LIBS vl_extension_ipc vl_platform_fs
  LABELS e2e)
target_compile_definitions(viewer_commands_e2e_tests PRIVATE
                           VL_VIEWER_TEST_DRIVER="$<TARGET_FILE:viewer_test_driver>")
add_dependencies(viewer_commands_e2e_tests viewer_test_driver stage_assets)
# Its scripted user types into the frame: another test's window taking the focus
# would take the keys too.
set_tests_properties(viewer_commands_e2e_tests PROPERTIES RUN_SERIAL TRUE)

# Every window, panel and dialog opens inside the screen and shows its texts and
# controls whole: on the test display, and on small screens of their own with a
# window manager (1024 x 768; 640 x 480 for a panel taller than the screen).
vl_add_test(NAME window_fit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameTestSupport.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WindowFit.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowFitTest.cpp
  LIBS vl_viewer vl_media_dialog
  LABELS gui)
foreach(screen 1024x768 640x480)
  set(filter "*")
  if(screen STREQUAL "640x480")
    set(filter "SmallScreen.*")
  endif()
  add_test(NAME window_fit_tests_${screen}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/support/small-screen ${screen} $<TARGET_FILE:window_fit_tests>
            --gtest_filter=${filter})
  set_tests_properties(window_fit_tests_${screen} PROPERTIES LABELS gui
    ENVIRONMENT "VL_STAGE_DIR=${VL_STAGE_DIR};VL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  vl_set_timeout(120 window_fit_tests_${screen})
endforeach()
