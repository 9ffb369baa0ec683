# brain_service: the per-app Brain, sample delivery (Observer, ThreadPool, WorkerThread), the
# DURazozavid scheduler with its dumpsys commands; the HIDL front end and the service program
# vendor.velmora.hardware.brain@1.0-service when the brain interface package is there.
vendor_library(brain_service STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/Brain.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ThreadBase.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Observer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/WorkerThread.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ThreadPool.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DURazozavid.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DURazozavidDumpsys.cpp
)
target_include_directories(brain_service PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(brain_service PUBLIC brain_calibrator brain_core kestrel platform_core)

# The HIDL front end and the program. The program links the interface package statically, with
# the static HIDL runtime, so that one copy of the platform core serves the whole process.
vendor_library(brain_service_hidl STATIC ${CMAKE_CURRENT_SOURCE_DIR}/VelmoraBrain.cpp)
target_link_libraries(brain_service_hidl PUBLIC brain_service hidl_brain_1_0)

vendor_program(brain_service_program ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
set_target_properties(brain_service_program PROPERTIES
  OUTPUT_NAME "vendor.velmora.hardware.brain@1.0-service" PREFIX "")
target_link_libraries(brain_service_program PRIVATE brain_service_hidl)

vendor_test(brain_service_unit_tests LABEL brain TSAN
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/service_brain_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/service_scheduler_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/service_delivery_test.cpp
  LIBS brain_service brain_sim_lib)
target_compile_definitions(brain_service_unit_tests PRIVATE
  BRAIN_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")

vendor_test(brain_service_lockstep_tests LABEL brain TSAN
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/service_lockstep_test.cpp
  LIBS brain_service brain_sim_lib)
target_compile_definitions(brain_service_lockstep_tests PRIVATE
  BRAIN_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")

vendor_test(brain_service_process_tests LABEL brain
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/service_process_harness.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/service_process_test.cpp
  LIBS brain_sim_lib hidl_brain_1_0 hidl_test_support
  TIMEOUT 60)
target_compile_definitions(brain_service_process_tests PRIVATE
  BRAIN_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
  BRAIN_SERVICE_PATH="$<TARGET_FILE:brain_service_program>"
  BRAIN_SIM_PATH="$<TARGET_FILE:brain_sim>"
  BRAIN_CLIENT_PATH="$<TARGET_FILE:brain_client>")
add_dependencies(brain_service_process_tests brain_service_program brain_sim brain_client)

vendor_benchmark(brain_service_latency_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/service_latency_bench.cpp
  LIBS brain_service brain_sim_lib)
if(TARGET brain_service_latency_bench)
  target_compile_definitions(brain_service_latency_bench PRIVATE
    BRAIN_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
endif()
