# Stereo stage of the calibration engine: the stereo camera model and its Gauss-Newton
# refinement, the stereo optimisation of a camera pair, the rectification geometry, the two
# verifications and the exported calibration and verification entry points. Included by
# CMakeLists.txt after rigcal_engine is defined.
set(RIGCAL_STEREO_DIR ${CMAKE_CURRENT_LIST_DIR}/stereo)
target_sources(rigcal_engine PRIVATE
  ${RIGCAL_STEREO_DIR}/camera_entries.cpp
  ${RIGCAL_STEREO_DIR}/client_image.cpp
  ${RIGCAL_STEREO_DIR}/rectification.cpp
  ${RIGCAL_STEREO_DIR}/remap_measures.cpp
  ${RIGCAL_STEREO_DIR}/stereo_entries.cpp
  ${RIGCAL_STEREO_DIR}/stereo_model.cpp
  ${RIGCAL_STEREO_DIR}/stereo_optimization.cpp
  ${RIGCAL_STEREO_DIR}/stereo_refinement.cpp
  ${RIGCAL_STEREO_DIR}/stereo_verification.cpp
  ${RIGCAL_STEREO_DIR}/undistort_map.cpp
  ${RIGCAL_STEREO_DIR}/verification_entries.cpp
  ${RIGCAL_STEREO_DIR}/verification_measures.cpp
  ${RIGCAL_STEREO_DIR}/working_record.cpp
)

set(RIGCAL_STEREO_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests)
vendor_test(rigcal_stereo_tests LABEL rigcal
  SOURCES
    ${RIGCAL_STEREO_TESTS}/stereo_entry_points_test.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_model_test.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_rectification_test.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_verification_measures_test.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_optimization_test.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_reference.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_rig.cpp
    ${RIGCAL_STEREO_TESTS}/synthetic_target.cpp
  LIBS rigcal_engine mcv_support rigcal::opencv_calib3d)

# The client's sequence on rendered rigs, through the exported functions. Its cases share one
# calibration of the rig (made once per process), so the program runs as one test rather than
# one process per case. Detection on several renders dominates its time; under the sanitizers or
# without optimisation it links a copy of the engine (and the support library) built optimised
# and uninstrumented, while the test's own code keeps the build's flags.
vendor_program(rigcal_stereo_rig_tests
  ${RIGCAL_STEREO_TESTS}/stereo_rendered_rig_test.cpp
  ${RIGCAL_STEREO_TESTS}/stereo_opencv_rig.cpp
  ${RIGCAL_STEREO_TESTS}/stereo_rendered_rig.cpp
  ${RIGCAL_STEREO_TESTS}/stereo_reference.cpp)
target_link_libraries(rigcal_stereo_rig_tests PRIVATE rigcal_target_render platform_core
  OpenMP::OpenMP_CXX GTest::gtest GTest::gtest_main)
add_test(NAME rigcal_stereo_rig_tests COMMAND rigcal_stereo_rig_tests)
set_tests_properties(rigcal_stereo_rig_tests PROPERTIES LABELS rigcal TIMEOUT 300)

function(rigcal_link_rig_test_engine)
  if(NOT SANITIZE AND NOT SANITIZE_THREAD AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_link_libraries(rigcal_stereo_rig_tests PRIVATE rigcal_engine mcv_support)
    return()
  endif()
  # Every engine source, detection included, once all of them are known.
  get_target_property(sources rigcal_engine SOURCES)
  vendor_library(rigcal_engine_fast STATIC ${sources})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
    get_target_property(value rigcal_engine ${property})
    if(value)
      set_target_properties(rigcal_engine_fast PROPERTIES ${property} "${value}")
    endif()
  endforeach()
  target_link_libraries(rigcal_engine_fast
    PUBLIC rigcal::opencv_core rigcal::opencv_imgproc vendor_export
    PRIVATE LAPACK::LAPACK OpenMP::OpenMP_CXX)
  target_compile_options(rigcal_engine_fast PRIVATE -O2 -fno-sanitize=all)
  target_link_libraries(rigcal_stereo_rig_tests PRIVATE rigcal_engine_fast mcv_support_fast)
endfunction()
cmake_language(DEFER CALL rigcal_link_rig_test_engine)

# Demonstration and benchmark on rendered rigs.
vendor_program(rigcal_rig_demo
  ${CMAKE_CURRENT_LIST_DIR}/demo/rig_calibration_demo.cpp
  ${RIGCAL_STEREO_TESTS}/stereo_opencv_rig.cpp
  ${RIGCAL_STEREO_TESTS}/stereo_rendered_rig.cpp)
target_include_directories(rigcal_rig_demo PRIVATE ${RIGCAL_STEREO_TESTS})
target_link_libraries(rigcal_rig_demo PRIVATE rigcal_engine mcv_support rigcal_target_render)

vendor_benchmark(rigcal_rig_bench
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bench/rig_calibration_bench.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_opencv_rig.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_rendered_rig.cpp
  LIBS rigcal_engine mcv_support rigcal_target_render)
if(TARGET rigcal_rig_bench)
  target_include_directories(rigcal_rig_bench PRIVATE ${RIGCAL_STEREO_TESTS})
endif()
