# The light-map builder: charts and their layout, page packing, rasterisation,
# page finishing and a whole bake of a small scene.
vl_add_test(NAME lightmap_builder_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BuilderFixtures.cpp ${CMAKE_CURRENT_LIST_DIR}/LightMapChartsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LightMapPackingTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LightMapBakeTest.cpp
  LIBS vl_lightmap_builder)
