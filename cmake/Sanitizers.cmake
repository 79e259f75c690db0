# Programs that are not ours (ruby) load our sanitizer-built extensions: the
# sanitizer runtime has to come first in them, so their tests preload it.
# VL_RUBY_COMMAND runs ruby that way; the same as plain ruby otherwise.
set(VL_RUBY_COMMAND ${RUBY_EXECUTABLE})
# How much longer than normal a sanitized test may take (see vl_set_timeout).
set(VL_TIMEOUT_SCALE 1)
if(VL_SANITIZE)
  if(VL_SANITIZE MATCHES "thread")
    set(runtime libtsan.so)
    set(VL_TIMEOUT_SCALE 5)
  else()
    set(runtime libasan.so)
    set(VL_TIMEOUT_SCALE 3)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                  OUTPUT_VARIABLE stdcxx_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(VL_RUBY_COMMAND ${CMAKE_SOURCE_DIR}/tests/sanitizers/preloaded-ruby "${runtime_path}:${stdcxx_path}"
      ${RUBY_EXECUTABLE})
endif()
