# Helpers shared by every component's CMakeLists.txt.
include(${CMAKE_CURRENT_LIST_DIR}/Dependencies.cmake)
include(GoogleTest)
set(VENDOR_SCRIPTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../scripts)

# Warnings for our own code only (third-party headers come in as SYSTEM).
function(vendor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Every shared library and every program not marked TESTING is a deliverable, and no
# deliverable may link a library marked TESTING (test hooks, fixtures, the parts of stand-ins
# and test peers), directly or through other libraries: configuring fails naming both. The
# second check, scripts/check-test-hooks.sh, looks for the hooks' names in the built files that
# vendor_write_deliverables() lists.
define_property(GLOBAL PROPERTY VENDOR_DELIVERABLES
  BRIEF_DOCS "Targets that must not carry test hooks"
  FULL_DOCS "Shared libraries and programs (not TESTING) declared by vendor_library and vendor_program.")
define_property(TARGET PROPERTY VENDOR_TESTING
  BRIEF_DOCS "A library of test support, which no deliverable may link"
  FULL_DOCS "Set by vendor_library(<name> <kind> TESTING ...).")

# _vendor_take_testing(<list var> <flag var>): drops a leading TESTING from the list.
macro(_vendor_take_testing list flag)
  set(${flag} FALSE)
  if(${list})
    list(GET ${list} 0 _vendor_first)
    if(_vendor_first STREQUAL "TESTING")
      list(REMOVE_AT ${list} 0)
      set(${flag} TRUE)
    endif()
  endif()
endmacro()

# vendor_subdirectory(<folder>)
# add_subdirectory for a component folder. A tree configured with VENDOR_ONLY (a list of
# folders from the top of the repository) takes a folder only when it is listed, lies beneath a
# listed folder or holds one: a tree that builds a few targets with another compiler then
# configures neither the other components nor their third-party packages.
set(VENDOR_ONLY "" CACHE STRING
  "Configure only these component folders (paths from the top; empty: every one)")
get_filename_component(VENDOR_TOP ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
foreach(only IN LISTS VENDOR_ONLY)
  if(NOT IS_DIRECTORY ${VENDOR_TOP}/${only})
    message(FATAL_ERROR "VENDOR_ONLY names ${only}, which is no folder of the repository")
  endif()
endforeach()
function(vendor_subdirectory folder)
  file(RELATIVE_PATH path ${VENDOR_TOP} ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  set(wanted TRUE)
  if(VENDOR_ONLY)
    set(wanted FALSE)
    foreach(only IN LISTS VENDOR_ONLY)
      string(FIND "${path}/" "${only}/" below)
      string(FIND "${only}/" "${path}/" above)
      if(below EQUAL 0 OR above EQUAL 0)
        set(wanted TRUE)
      endif()
    endforeach()
  endif()
  if(wanted)
    add_subdirectory(${folder})
  endif()
endfunction()

# _vendor_check_home(<name> <testing> <src...>)
# Test support lives in folders named tests or testing, and only test support does: a library
# or program that is not TESTING may neither be declared in such a folder nor take sources from
# one. Otherwise a deliverable could link it, and the link check below, which knows test
# support by its TESTING mark only, would let it through. Generated sources (in the build tree)
# do not count.
function(_vendor_check_home name testing)
  if(testing)
    return()
  endif()
  set(places ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(source IN LISTS ARGN)
    if(NOT source MATCHES "^\\$<")
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND places ${source})
    endif()
  endforeach()
  foreach(place IN LISTS places)
    string(FIND "${place}/" "${CMAKE_BINARY_DIR}/" generated)
    file(RELATIVE_PATH relative ${VENDOR_TOP} ${place})
    if(NOT generated EQUAL 0 AND NOT relative MATCHES "^\\.\\./"
       AND "/${relative}/" MATCHES "/(tests|testing)/")
      message(SEND_ERROR "${name} is not declared TESTING, yet ${relative} lies in a folder of "
        "test support. Declare it TESTING, or move what a deliverable needs out of that folder.")
      return()
    endif()
  endforeach()
endfunction()

# vendor_library(<name> STATIC|SHARED|OBJECT|INTERFACE [TESTING] <src...>)
# add_library for our own code: every unit gets the warnings; a shared library links with
# --no-undefined, sees the export macro and is a deliverable (vendor_shared_library makes the
# deliverable ones). TESTING marks a library of test support.
function(vendor_library name kind)
  set(sources ${ARGN})
  _vendor_take_testing(sources testing)
  _vendor_check_home(${name} ${testing} ${sources})
  add_library(${name} ${kind} ${sources})
  if(testing)
    set_target_properties(${name} PROPERTIES VENDOR_TESTING TRUE)
  endif()
  if(kind STREQUAL "INTERFACE")
    return()
  endif()
  vendor_warnings(${name})
  if(kind STREQUAL "SHARED")
    target_link_libraries(${name} PRIVATE vendor_export)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
    set_property(GLOBAL APPEND PROPERTY VENDOR_DELIVERABLES ${name})
  endif()
endfunction()

# vendor_optimised_copy(<name> OF <static library> FLAGS <flag...>)
# A TESTING copy of a static library of ours: the same sources, include folders, definitions,
# options and links, with FLAGS after its own options (optimisation without instrumentation),
# for tests whose sweeps or renders would run for minutes in a sanitised or unoptimised build.
# In a tree that is optimised and uninstrumented already, <name> stands for the library itself.
function(vendor_optimised_copy name)
  cmake_parse_arguments(C "" "OF" "FLAGS" ${ARGN})
  if(NOT SANITIZE AND NOT SANITIZE_THREAD AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_library(${name} ALIAS ${C_OF})
    return()
  endif()
  get_target_property(sources ${C_OF} SOURCES)
  get_target_property(folder ${C_OF} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${folder}/ REGEX "^[^/]")
  vendor_library(${name} STATIC TESTING ${sources})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES
                   INTERFACE_LINK_LIBRARIES)
    get_target_property(value ${C_OF} ${property})
    if(value)
      set_target_properties(${name} PROPERTIES ${property} "${value}")
    endif()
  endforeach()
  target_compile_options(${name} PRIVATE ${C_FLAGS})
endfunction()

# vendor_shared_library(<name> CORE <static library...> MAP <version script> [LABELS <label...>])
# A deliverable shared library lib<name>.so made of its static core libraries, each taken whole
# (the tests link the cores, so what they test is what ships). The version script <MAP> decides
# what it exports, and the test lib<name>_exports_listed_names (carrying <LABELS>) checks that
# its dynamic symbol table holds exactly the names the script lists. The include folders of
# its cores, and of what they use in their headers, are its users' include folders.
function(vendor_shared_library name)
  cmake_parse_arguments(S "" "MAP" "CORE;LABELS" ${ARGN})
  if(NOT S_CORE OR NOT S_MAP)
    message(FATAL_ERROR "vendor_shared_library(${name}) needs CORE and MAP")
  endif()
  get_filename_component(map ${S_MAP} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  # A library needs a source of its own; its code is all in the cores.
  set(source ${CMAKE_CURRENT_BINARY_DIR}/lib${name}_parts.cc)
  file(CONFIGURE OUTPUT ${source} CONTENT "// lib${name} is made of its static core, taken whole.\n")
  vendor_library(${name} SHARED ${source})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  target_link_options(${name} PRIVATE "LINKER:--version-script=${map}")
  foreach(core IN LISTS S_CORE)
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${core}>")
    target_include_directories(${name} INTERFACE
      $<TARGET_PROPERTY:${core},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()

  add_test(NAME lib${name}_exports_listed_names
    COMMAND sh ${VENDOR_SCRIPTS_DIR}/check-exports.sh $<TARGET_FILE:${name}> ${map})
  set_tests_properties(lib${name}_exports_listed_names PROPERTIES LABELS "${S_LABELS}")
endfunction()

# vendor_program(<name> [TESTING] <src...>)
# add_executable for our own programs, with the warnings. A program is a deliverable unless
# TESTING marks it as a test program, a stand-in or a demonstration peer; those link the test
# hooks (platform_core_testing).
function(vendor_program name)
  set(sources ${ARGN})
  _vendor_take_testing(sources testing)
  _vendor_check_home(${name} ${testing} ${sources})
  add_executable(${name} ${sources})
  vendor_warnings(${name})
  if(testing)
    target_link_libraries(${name} PRIVATE platform_core_testing)
  else()
    set_property(GLOBAL APPEND PROPERTY VENDOR_DELIVERABLES ${name})
  endif()
endfunction()

# _vendor_linked_targets(<out var> <target> <property>): the targets of ours a link property
# names (a static library's private links stand there as $<LINK_ONLY:...>, a core taken whole
# as $<LINK_LIBRARY:WHOLE_ARCHIVE,...>; plain library names and flags are left out).
function(_vendor_linked_targets out target property)
  get_target_property(items ${target} ${property})
  set(targets)
  if(items)
    foreach(item IN LISTS items)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Za-z_]+,(.*)>$" "\\1" item "${item}")
      if(TARGET "${item}")
        list(APPEND targets ${item})
      endif()
    endforeach()
  endif()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Run once every component is declared (deferred to the end of the top folder): walks what each
# deliverable links, and what those libraries link in turn, and fails the configure for each
# library marked TESTING found on the way.
function(_vendor_check_deliverable_links)
  get_property(deliverables GLOBAL PROPERTY VENDOR_DELIVERABLES)
  foreach(deliverable IN LISTS deliverables)
    # Each entry is a chain of links from the deliverable, "a>b>c".
    set(queue ${deliverable})
    set(seen ${deliverable})
    while(queue)
      list(POP_FRONT queue chain)
      string(REGEX REPLACE ".*>" "" target "${chain}")
      if(target STREQUAL deliverable)
        _vendor_linked_targets(linked ${target} LINK_LIBRARIES)
      else()
        _vendor_linked_targets(linked ${target} INTERFACE_LINK_LIBRARIES)
      endif()
      foreach(next IN LISTS linked)
        if(next IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${next})
        get_target_property(testing ${next} VENDOR_TESTING)
        if(testing)
          string(REPLACE ">" " -> " path "${chain}>${next}")
          message(SEND_ERROR "The deliverable ${deliverable} links the test support library "
            "${next} (${path}). Only tests, benchmarks and programs declared TESTING may link it.")
        else()
          list(APPEND queue "${chain}>${next}")
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()
cmake_language(DEFER CALL _vendor_check_deliverable_links)

# vendor_write_deliverables(<file>)
# Writes the path of every deliverable built in this tree to <file>, one a line, at generate
# time. Called once, after every component is declared.
function(vendor_write_deliverables file)
  get_property(targets GLOBAL PROPERTY VENDOR_DELIVERABLES)
  set(lines)
  foreach(target IN LISTS targets)
    string(APPEND lines "$<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${lines}")
endfunction()

# vendor_test(<name> LABEL <label> [TSAN] [UNSANITIZED] SOURCES <src...> [LIBS <lib...>]
#             [TIMEOUT <s>])
# A GoogleTest program, linked with the test hooks (platform_core_testing), whose cases are discovered by CTest and carry <label>; with TSAN they
# carry "tsan" instead in the ThreadSanitizer tree, which runs ctest -L tsan, and TSAN makes the program a
# dependency of the target tsan_tests, which builds just those programs. In that tree death
# tests are not discovered: they fork a threaded process, which ThreadSanitizer does not
# support; the AddressSanitizer tree runs them. UNSANITIZED builds the program without a
# sanitizer in every tree and without the test hooks: it may link only what is built the same
# way (its own sources and outside libraries).
function(vendor_test name)
  cmake_parse_arguments(T "TSAN;UNSANITIZED" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "vendor_test(${name}) needs a LABEL")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  vendor_find(GTest)
  add_executable(${name} ${T_SOURCES})
  if(T_UNSANITIZED)
    # A program that watches what an outside library reads and allocates stands in front of
    # the same C library calls as a sanitizer's runtime does: it is built without one, and
    # links nothing built with one.
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
    target_link_options(${name} PRIVATE -fno-sanitize=all)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} platform_core_testing
      GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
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
# Benchmarks are built only when Google Benchmark is found; they never run under ctest. Like
# tests they link the test hooks (platform_core_testing).
function(vendor_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_BENCHMARKS)
    return()
  endif()
  vendor_find(benchmark)
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} platform_core_testing benchmark::benchmark)
  vendor_warnings(${name})
endfunction()
