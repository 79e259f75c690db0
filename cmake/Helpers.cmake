# vl_add_test(NAME name SOURCES ... LIBS ... [LABELS unit|gui|e2e])
# One GoogleTest binary registered with CTest; gui-labelled ones need a display
# (scripts/test runs them under xvfb-run, with a window manager).
function(vl_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if("gui" IN_LIST T_LABELS)
    # Each window test program has an X server and a window manager of its own: the
    # end-to-end tests running beside it move the pointer, press keys and grab the
    # pointer on the shared display, which its synthetic drags and key presses meet.
    add_test(NAME ${T_NAME}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/support/small-screen 1280x1024 $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}"
    ENVIRONMENT "VL_STAGE_DIR=${VL_STAGE_DIR};VL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  vl_set_timeout(120 ${T_NAME})
endfunction()

# vl_set_timeout(seconds test...): the tests' time limit, given for a normal
# build; sanitizer builds run several times slower and scale it (VL_TIMEOUT_SCALE).
function(vl_set_timeout seconds)
  math(EXPR scaled "${seconds} * ${VL_TIMEOUT_SCALE}")
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${scaled})
endfunction()

# vl_add_bench(NAME name SOURCES ... LIBS ...): a Google Benchmark program, built
# with everything else and run by hand.
function(vl_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
