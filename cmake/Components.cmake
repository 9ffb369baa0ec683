# Helpers shared by every component's CMakeLists.txt.

# Warnings for our own code only (third-party headers come in as SYSTEM).
function(vendor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# vendor_library(<name> STATIC|SHARED|OBJECT <src...>)
# add_library for our own code: every unit gets the warnings; a shared library links with
# --no-undefined and sees the export macro.
function(vendor_library name kind)
  add_library(${name} ${kind} ${ARGN})
  vendor_warnings(${name})
  if(kind STREQUAL "SHARED")
    target_link_libraries(${name} PRIVATE vendor_export)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# vendor_program(<name> <src...>)
# add_executable for our own programs, with the warnings.
function(vendor_program name)
  add_executable(${name} ${ARGN})
  vendor_warnings(${name})
endfunction()

# vendor_test(<name> LABEL <label> [TSAN] SOURCES <src...> [LIBS <lib...>] [TIMEOUT <s>])
# A GoogleTest program whose cases are discovered by CTest and carry <label>; with TSAN they
# carry "tsan" instead in the ThreadSanitizer tree, which runs ctest -L tsan, and TSAN makes the program a
# dependency of the target tsan_tests, which builds just those programs. In that tree death
# tests are not discovered: they fork a threaded process, which ThreadSanitizer does not
# support; the AddressSanitizer tree runs them.
function(vendor_test name)
  cmake_parse_arguments(T "TSAN" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "vendor_test(${name}) needs a LABEL")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  vendor_warnings(${name})
  # One label per test: gtest_discover_tests flattens a list of labels. In the
  # ThreadSanitizer tree the threaded programs carry "tsan", elsewhere their component's.
  set(label ${T_LABEL})
  if(T_TSAN)
    if(SANITIZE_THREAD)
      set(label tsan)
    endif()
    if(NOT TARGET tsan_tests)
      add_custom_target(tsan_tests)
    endif()
    add_dependencies(tsan_tests ${name})
  endif()
  set(filter)
  if(SANITIZE_THREAD)
    set(filter TEST_FILTER "-*DeathTest*")
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60 ${filter})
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
