vl_add_test(NAME navigation_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/NavigationStepTest.cpp LIBS vl_navigation)
