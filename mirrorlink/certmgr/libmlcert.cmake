# libmlcert.so: the static core taken whole; it exports exactly the names listed in
# libmlcert.map.
set(MLCERT_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/libmlcert.map)
set(MLCERT_EMPTY_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/libmlcert_parts.cc)
file(WRITE ${MLCERT_EMPTY_SOURCE} "// libmlcert is made of its static core.\n")

vendor_library(mlcert SHARED ${MLCERT_EMPTY_SOURCE})
set_target_properties(mlcert PROPERTIES OUTPUT_NAME mlcert LINK_DEPENDS ${MLCERT_EXPORT_MAP})
target_link_libraries(mlcert PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,mlcert_core>")
target_link_options(mlcert PRIVATE "LINKER:--version-script=${MLCERT_EXPORT_MAP}")

# The dynamic symbol table holds the listed names and nothing else.
add_test(NAME libmlcert_exports_listed_names
  COMMAND sh ${PROJECT_SOURCE_DIR}/rigcal/support/tests/check_exports.sh
          $<TARGET_FILE:mlcert> ${MLCERT_EXPORT_MAP})
set_tests_properties(libmlcert_exports_listed_names PROPERTIES LABELS mlcert)
