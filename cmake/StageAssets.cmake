# cmake -DSRC=<source root> -DSTAGE=<stage dir> -P StageAssets.cmake
# Lays the viewer's assets beside the binaries; a folder that holds nothing yet
# still exists in the stage, as the viewer looks for it there.
foreach(pair "images;images" "resources/CubeMaps;CubeMaps" "resources/Resources;Resources")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(MAKE_DIRECTORY ${STAGE}/${to})
  if(EXISTS ${SRC}/${from})
    file(COPY ${SRC}/${from}/ DESTINATION ${STAGE}/${to})
  endif()
endforeach()
