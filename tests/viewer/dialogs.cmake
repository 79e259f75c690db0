vl_add_test(NAME viewer_dialog_logic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EyeHeightStepTest.cpp ${CMAKE_CURRENT_LIST_DIR}/EmbreeCommandFileTest.cpp
  LIBS vl_viewer_logic)

# The preferences and background dialogs, the eye-height pop-up and the scene
# export, on their own and through the main frame.
vl_add_test(NAME viewer_dialog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameTestSupport.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameDialogsTest.cpp
  LIBS vl_viewer
  LABELS gui)
