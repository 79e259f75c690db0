vl_add_test(NAME viewer_logic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewerCommandLineTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ModelParametersTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ImageDisplayTest.cpp
  LIBS vl_viewer_logic)

vl_add_test(NAME viewer_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WxTestEnvironment.cpp ${CMAKE_CURRENT_LIST_DIR}/MainFrameFormTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WindowLayoutTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ImagesTest.cpp
  LIBS vl_viewer_forms vl_viewer_windows
  LABELS gui)
