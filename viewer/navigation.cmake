# Navigation arithmetic: pure, no windows.
add_library(vl_navigation STATIC ${CMAKE_CURRENT_LIST_DIR}/NavigationStep.cpp)
target_include_directories(vl_navigation PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vl_navigation PUBLIC Eigen3::Eigen)
