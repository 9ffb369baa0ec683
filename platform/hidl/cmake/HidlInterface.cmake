# Building HIDL interface packages from their definition files with gen/hidlgen.py (one
# module per kind of generated file, see its docstring).
#
# hidl_package(<target> PACKAGE <name@version> ROOTS <prefix=dir>...
#              [OUTPUT_NAME <shared library name>] [DEPENDS <package targets>...]
#              [ZERO_HASH <interface>...] [TESTING])
#   <target>          static library of the package (links the static runtime platform_hidl)
#   <target>_shared   with OUTPUT_NAME: the package as a shared library of that exact name,
#                     made of the static library's objects (compiled once for both) and
#                     linking the shared runtime (hidlbase)
#   TESTING           a package only tests use (its libraries are test support)
# The generated headers live under ${HIDL_GEN_DIR}, in the package's path
# (<vendor/velmora/hardware/brain/1.0/IVelmoraBrain.h>).

vendor_find(Python3)
get_target_property(python Python3::Interpreter IMPORTED_LOCATION)
set(HIDL_PYTHON ${python} CACHE INTERNAL "")

set(HIDLGEN ${CMAKE_CURRENT_LIST_DIR}/../gen/hidlgen.py CACHE INTERNAL "")
# The generator's modules: a change to any of them generates every package again.
file(GLOB HIDLGEN_MODULES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../gen/*.py)
set(HIDLGEN_DEPENDS ${HIDLGEN_MODULES} CACHE INTERNAL "")
set(HIDL_GEN_DIR ${CMAKE_BINARY_DIR}/hidl-gen CACHE INTERNAL "")

# hidl_generate(<out_var> PACKAGE ... ROOTS ... [ZERO_HASH ...]): the generated files.
function(hidl_generate out_var)
  cmake_parse_arguments(G "" "PACKAGE" "ROOTS;ZERO_HASH" ${ARGN})
  set(args)
  set(hal_files)
  foreach(root ${G_ROOTS})
    list(APPEND args -r ${root})
    string(REPLACE "=" ";" parts ${root})
    list(GET parts 1 dir)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.hal)
    list(APPEND hal_files ${found})
  endforeach()
  foreach(name ${G_ZERO_HASH})
    list(APPEND args --zero-hash ${name})
  endforeach()
  execute_process(
    COMMAND ${HIDL_PYTHON} ${HIDLGEN} -o ${HIDL_GEN_DIR} ${args} --list ${G_PACKAGE}
    OUTPUT_VARIABLE files RESULT_VARIABLE rc ERROR_VARIABLE err
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "hidlgen failed for ${G_PACKAGE}: ${rc} ${err}")
  endif()
  add_custom_command(
    OUTPUT ${files}
    COMMAND ${HIDL_PYTHON} ${HIDLGEN} -o ${HIDL_GEN_DIR} ${args} ${G_PACKAGE}
    DEPENDS ${HIDLGEN_DEPENDS} ${hal_files}
    COMMENT "Generating the binding of ${G_PACKAGE}"
    VERBATIM)
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

function(hidl_package target)
  cmake_parse_arguments(P "TESTING" "PACKAGE;OUTPUT_NAME" "ROOTS;DEPENDS;ZERO_HASH" ${ARGN})
  hidl_generate(files PACKAGE ${P_PACKAGE} ROOTS ${P_ROOTS} ZERO_HASH ${P_ZERO_HASH})
  set(testing)
  if(P_TESTING)
    set(testing TESTING)
  endif()

  vendor_library(${target} STATIC ${testing} ${files})
  target_include_directories(${target} PUBLIC ${HIDL_GEN_DIR})
  target_link_libraries(${target} PUBLIC platform_hidl ${P_DEPENDS})

  if(P_OUTPUT_NAME)
    vendor_library(${target}_shared SHARED ${testing} $<TARGET_OBJECTS:${target}>)
    set_target_properties(${target}_shared PROPERTIES OUTPUT_NAME "${P_OUTPUT_NAME}" PREFIX "")
    target_include_directories(${target}_shared PUBLIC ${HIDL_GEN_DIR})
    set(shared_deps)
    foreach(dep ${P_DEPENDS})
      list(APPEND shared_deps ${dep}_shared)
    endforeach()
    target_link_libraries(${target}_shared PUBLIC hidlbase ${shared_deps} PRIVATE platform_core)
  endif()
endfunction()
