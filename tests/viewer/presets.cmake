# The windows over presets/: the presets panel, the movie settings dialog and its
# texts, and playback on the toolkit's clock and yield.
vl_add_test(NAME presets_panel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/PresetsPanelTest.cpp
  LIBS vl_viewer_presets
  LABELS gui)
vl_add_test(NAME movie_dialog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MovieCreationDialogTest.cpp
  LIBS vl_viewer_presets
  LABELS gui)
vl_add_test(NAME movie_settings_text_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieSettingsTextTest.cpp
  LIBS vl_viewer_presets)
vl_add_test(NAME presets_wx_playback_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/WxPlaybackHostTest.cpp
  LIBS vl_viewer_presets
  LABELS gui)
