vl_add_test(NAME lightmap_dialog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/LightMapDialogTest.cpp
  LIBS vl_viewer_lightmap
  LABELS gui)

vl_add_test(NAME lightmap_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameTestSupport.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MainFrameLightMapTest.cpp
  LIBS vl_viewer
  LABELS gui)
