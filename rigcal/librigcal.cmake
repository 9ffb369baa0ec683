# librigcal: one shared library made of the image support library
# (mcv_support) and, once it exists, the calibration engine (rigcal_engine),
# each taken whole. It exports exactly the names listed in librigcal.map.
set(RIGCAL_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/librigcal.map)
set(RIGCAL_EMPTY_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/librigcal_parts.cc)
file(WRITE ${RIGCAL_EMPTY_SOURCE} "// librigcal is made of its static parts.\n")

vendor_library(rigcal SHARED ${RIGCAL_EMPTY_SOURCE})
set_target_properties(rigcal PROPERTIES OUTPUT_NAME rigcal LINK_DEPENDS ${RIGCAL_EXPORT_MAP})
target_link_libraries(rigcal PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,mcv_support>")
target_link_libraries(rigcal PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,rigcal_engine>")
target_link_options(rigcal PRIVATE "LINKER:--version-script=${RIGCAL_EXPORT_MAP}")

# The dynamic symbol table holds the listed names and nothing else.
add_test(NAME librigcal_exports_listed_names
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/support/tests/check_exports.sh
          $<TARGET_FILE:rigcal> ${RIGCAL_EXPORT_MAP})
set_tests_properties(librigcal_exports_listed_names PROPERTIES LABELS "mcv;rigcal")
