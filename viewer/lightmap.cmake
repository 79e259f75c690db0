# Light maps: the light-map dialog, and the main frame's side of the run
# (MainFrameLightMap.cpp) over the run in lightmap/run.
add_library(vl_viewer_lightmap STATIC
  ${CMAKE_CURRENT_LIST_DIR}/forms/_LightMapDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LightMapDialog.cpp
)
target_include_directories(vl_viewer_lightmap PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_viewer_lightmap PUBLIC vl_viewer_windows vl_wx_gui)
target_sources(vl_viewer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainFrameLightMap.cpp)
target_link_libraries(vl_viewer PUBLIC vl_viewer_lightmap vl_lightmap_run)
