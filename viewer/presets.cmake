# The main frame creates the presets panel and reloads its list.
target_sources(vl_viewer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainFramePresetsPanel.cpp)
target_link_libraries(vl_viewer PUBLIC vl_presets_panel)
