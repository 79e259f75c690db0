# Programs that are not ours (ruby) load our sanitizer-built extensions: the
# sanitizer runtime has to come first in them, so their tests preload it.
# VL_RUBY_COMMAND runs ruby that way; the same as plain ruby otherwise.
set(VL_RUBY_COMMAND ${RUBY_EXECUTABLE})
if(VL_SANITIZE)
  if(VL_SANITIZE MATCHES "thread")
    set(runtime libtsan.so)
  else()
    set(runtime libasan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                  OUTPUT_VARIABLE stdcxx_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  # Ruby itself is not ours: its exit-time allocations are not looked at. Ruby
  # gives each thread a signal stack from its own heap, which the sanitizer would
  # try to unmap as its own when the thread ends (and abort).
  set(VL_RUBY_COMMAND ${CMAKE_COMMAND} -E env "LD_PRELOAD=${runtime_path}:${stdcxx_path}"
      "ASAN_OPTIONS=detect_leaks=0:use_sigaltstack=0" ${RUBY_EXECUTABLE})
endif()
