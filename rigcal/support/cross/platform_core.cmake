# The parts of the platform core that the cross-built libraries and their tests use: the
# root-path mapping, and the temporary roots of the test hooks.
vendor_library(platform_core STATIC
  ${TREE}/platform/core/src/root.cpp
  ${TREE}/platform/core/src/fs.cpp)
target_include_directories(platform_core PUBLIC ${TREE}/platform/core/include)
target_link_libraries(platform_core PUBLIC Threads::Threads)

vendor_library(platform_core_testing STATIC ${TREE}/platform/core/testing/src/temp_root.cpp)
target_include_directories(platform_core_testing PUBLIC ${TREE}/platform/core/testing/include)
target_link_libraries(platform_core_testing PUBLIC platform_core)
