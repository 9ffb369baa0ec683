# brain_core: records, switches, string helpers, settings centre, predictor, selector and dump.
vendor_library(brain_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/Utils.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/StringHelpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SystemProperties.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CalibratorUserSettingsCenter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CharacterDevice.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SelectorTypes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Qtable.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/QtablePredictor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SelectorTables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SelectorChoice.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Selector.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PerfSaveRecord.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FileThread.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Preprocessor.cpp
)
target_include_directories(brain_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(brain_core PUBLIC platform_core control_daemon kestrel)

vendor_test(brain_foundation_tests LABEL brain TSAN
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/perf_records_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/log_gate_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/string_helpers_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/user_settings_center_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/character_device_test.cpp
  LIBS brain_core)

vendor_test(brain_predictor_tests LABEL brain
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/predictor_test.cpp
  LIBS brain_core)

vendor_test(brain_selector_tests LABEL brain TSAN
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/selector_tables_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/selector_choice_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/selector_choice_function_test.cpp
  LIBS brain_core)
target_compile_definitions(brain_selector_tests PRIVATE
  BRAIN_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")

vendor_test(brain_preprocessor_tests LABEL brain TSAN
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/preprocessor_test.cpp
  LIBS brain_core)

vendor_benchmark(brain_frame_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/brain_frame_bench.cpp
  LIBS brain_core)
if(TARGET brain_frame_bench)
  target_compile_definitions(brain_frame_bench PRIVATE
    BRAIN_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
endif()
