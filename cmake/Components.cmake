# Helpers shared by every component's CMakeLists.txt.

# Warnings for our own code only (third-party headers come in as SYSTEM).
function(vendor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# vendor_test(<name> LABEL <label> SOURCES <src...> [LIBS <lib...>] [TIMEOUT <s>])
# A GoogleTest program whose cases are discovered by CTest and carry <label>.
function(vendor_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "vendor_test(${name}) needs a LABEL")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  vendor_warnings(${name})
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()

# vendor_benchmark(<name> SOURCES <src...> [LIBS <lib...>])
# Benchmarks are built only when Google Benchmark is found; they never run under ctest.
function(vendor_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_BENCHMARKS OR NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  vendor_warnings(${name})
endfunction()
