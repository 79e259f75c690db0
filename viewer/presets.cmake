# The main frame creates the presets panel and reloads its list; the list is
# kept in the host model through the IPC server (PresetsParameter.cpp).
target_sources(vl_viewer PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MainFramePresetsPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetsParameter.cpp
)
target_link_libraries(vl_viewer PUBLIC vl_presets_panel)
