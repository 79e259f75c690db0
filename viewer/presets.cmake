# The windows over presets/ (the presets panel, its name dialogs, the movie
# settings dialog and its texts) and the adapters that tie presets/ to the
# viewer: playback on the toolkit's clock (WxPlaybackHost), the movie
# run's windows (WxMovieRunHost) and the list kept in the host model through the
# IPC server (PresetsParameter).
add_library(vl_viewer_presets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/forms/_MovieCreationDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/_PresetCreationDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/_PresetsPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MovieCreationDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MovieSettingsText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetCreationDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetsPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetsParameter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WxMovieRunHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WxPlaybackHost.cpp
)
target_include_directories(vl_viewer_presets PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_presets PUBLIC vl_presets vl_viewer_windows vl_viewer_progress vl_viewer_ipc
                      vl_media_dialog vl_platform_fs vl_wx_gui)

# The main frame creates the presets panel and reloads its list.
target_sources(vl_viewer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainFramePresetsPanel.cpp)
target_link_libraries(vl_viewer PUBLIC vl_viewer_presets)
