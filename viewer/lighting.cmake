# The lighting/image panel: slider arithmetic and presets (no windows), the
# panel with its window base, and the main frame's side of it.
add_library(vl_light_values STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SliderValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LightImagePreset.cpp
)
target_include_directories(vl_light_values PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_light_values PRIVATE vl_viewer_settings vl_wx_base)

add_library(vl_light_panel STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LightPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/_LightPanel.cpp
)
target_include_directories(vl_light_panel PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_light_panel PUBLIC vl_light_values vl_wx_gui vl_viewer_logic vl_viewer_windows vl_renderer)

# The main frame creates the panel and keeps its presets.
target_sources(vl_viewer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainFrameLightPanel.cpp)
target_link_libraries(vl_viewer PUBLIC vl_light_panel)
