# The light-map run: conversion of the renderer's scene and the hand-back.
vl_add_test(NAME lightmap_run_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LightMapRunTest.cpp ${CMAKE_SOURCE_DIR}/tests/renderer/SceneTestUtil.cpp
  LIBS vl_lightmap_run vl_platform_fs)
