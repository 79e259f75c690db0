# The background: cube faces from the sky or a cube-map folder, the sun they
# imply, the environment lookups, and the sun's date, time and place.
add_library(vl_background STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Background.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SunDateTime.cpp
)
target_include_directories(vl_background PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_background PUBLIC vl_renderer vl_sky PRIVATE vl_freeimage)
