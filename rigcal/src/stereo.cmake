# Stereo stage of the calibration engine: the stereo camera model and its Gauss-Newton
# refinement, the stereo optimisation of a camera pair, the rectification geometry, the two
# verifications and the exported calibration and verification entry points. Included by
# CMakeLists.txt after rigcal_engine is defined.
set(RIGCAL_STEREO_DIR ${CMAKE_CURRENT_LIST_DIR}/stereo)
target_sources(rigcal_engine PRIVATE
  ${RIGCAL_STEREO_DIR}/client_image.cpp
  ${RIGCAL_STEREO_DIR}/rectification.cpp
  ${RIGCAL_STEREO_DIR}/remap_measures.cpp
  ${RIGCAL_STEREO_DIR}/stereo_entries.cpp
  ${RIGCAL_STEREO_DIR}/stereo_model.cpp
  ${RIGCAL_STEREO_DIR}/stereo_optimization.cpp
  ${RIGCAL_STEREO_DIR}/stereo_refinement.cpp
  ${RIGCAL_STEREO_DIR}/undistort_map.cpp
  ${RIGCAL_STEREO_DIR}/verification_measures.cpp
  ${RIGCAL_STEREO_DIR}/working_record.cpp
)

set(RIGCAL_STEREO_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests)
vendor_test(rigcal_stereo_tests LABEL rigcal
  SOURCES
    ${RIGCAL_STEREO_TESTS}/stereo_model_test.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_rectification_test.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_verification_measures_test.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_optimization_test.cpp
    ${RIGCAL_STEREO_TESTS}/stereo_rig.cpp
    ${RIGCAL_STEREO_TESTS}/synthetic_target.cpp
  LIBS rigcal_engine mcv_support rigcal::opencv_calib3d)
