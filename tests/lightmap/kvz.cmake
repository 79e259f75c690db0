vl_add_test(NAME kvz_scene_model_tests SOURCES KvzSceneModelTest.cpp LIBS vl_kvz)
vl_add_test(NAME kvz_serial_tests SOURCES KvzSerialTest.cpp LIBS vl_kvz)
vl_add_test(NAME kvz_graphics_tests SOURCES KvzGraphicsTest.cpp LIBS vl_kvz)

# The scene reader's fuzz corpus replayed with the compiler of this build
# (scripts/fuzz builds the libFuzzer target with clang).
add_executable(kvz_scene_stream_replay kvz_fuzz/SceneStreamFuzz.cpp ${CMAKE_SOURCE_DIR}/tests/ipc/fuzz/ReplayMain.cpp)
target_link_libraries(kvz_scene_stream_replay PRIVATE vl_kvz)
add_test(NAME kvz_scene_stream_corpus COMMAND kvz_scene_stream_replay ${CMAKE_CURRENT_SOURCE_DIR}/kvz_fuzz_corpus)
set_tests_properties(kvz_scene_stream_corpus PROPERTIES LABELS unit)
vl_set_timeout(120 kvz_scene_stream_corpus)
