# The light solver on tiny hand-made scenes.
vl_add_test(NAME lm_solver_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SolverScene.cpp ${CMAKE_CURRENT_LIST_DIR}/LightingShadingTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LightingRunTest.cpp
  LIBS vl_lm)
