# brain_calibrator: the frame-rate calibrator, its stages and its measurement library.
vendor_library(brain_calibrator STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/CalibratorProperties.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FrameInfoCenter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/EFPS_Detector.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LoadingDetector.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SystemInfo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CpuManager.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/AbnormalDetector.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MultiThreadDetector.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/BigWindow.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/EmergentWindows.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CalibratorStageBase.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LearningStages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/HyperSpeedUpStage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MainStage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/AdjustEfpsStage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Calibrator.cpp
)
target_include_directories(brain_calibrator PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(brain_calibrator PUBLIC brain_core)

vendor_library(brain_calibrator_harness STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/calibrator_harness.cpp)
target_link_libraries(brain_calibrator_harness PUBLIC brain_calibrator)

vendor_test(calibrator_measure_tests LABEL calibrator
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/calibrator_frame_queues_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/calibrator_system_info_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/calibrator_windows_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/calibrator_detectors_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/calibrator_stages_test.cpp
  LIBS brain_calibrator_harness)

vendor_test(calibrator_scenario_tests LABEL calibrator
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/calibrator_scenarios_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/calibrator_invariant_test.cpp
  LIBS brain_calibrator_harness)

# Also run under ThreadSanitizer; bounded by iteration counts.
vendor_test(calibrator_stress_tests LABEL calibrator TSAN
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/calibrator_stress_test.cpp
  LIBS brain_calibrator_harness)

vendor_benchmark(calibrator_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/calibrator_bench.cpp
  LIBS brain_calibrator_harness)
