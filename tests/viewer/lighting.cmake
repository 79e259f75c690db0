vl_add_test(NAME light_values_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SliderValuesTest.cpp
  LIBS vl_light_values vl_wx_base)

vl_add_test(NAME light_panel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameTestSupport.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LightPanelTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LightPanelFrameTest.cpp
  LIBS vl_viewer
  LABELS gui)
