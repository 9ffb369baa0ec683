# Chessboard target detection of the calibration engine: filters on the task pool, corner
# primitives, board recovery, the whole-target test, corner detection and refinement, binary
# image analysis and the detection driver. Included by CMakeLists.txt after rigcal_engine is
# defined.
set(RIGCAL_DETECTION_SOURCES
  detection/binary_analysis.cpp
  detection/board_recovery.cpp
  detection/corner_detection.cpp
  detection/corner_primitives.cpp
  detection/corner_refinement.cpp
  detection/correlation_rows.cpp
  detection/detection_driver.cpp
  detection/filter_context.cpp
  detection/likelihood.cpp
  detection/marker_test.cpp
  detection/toolbox.cpp
  detection/whole_target.cpp
)
target_sources(rigcal_engine PRIVATE ${RIGCAL_DETECTION_SOURCES})
target_link_libraries(rigcal_engine PRIVATE hwy::hwy)
# Detection filters megapixel images with large templates; unoptimised builds (Debug, the
# sanitizer suite) would spend minutes there, so these sources are always optimised. Every sum
# of the detection has a fixed order of rounded products and additions, and the corners depend
# on it bit for bit: a multiply and an add must never become one fused operation, which GCC
# does as soon as a target with FMA is enabled (Highway's AVX2 and AVX-512 code).
set(RIGCAL_DETECTION_FLAGS -O2 -ffp-contract=off)
set_source_files_properties(${RIGCAL_DETECTION_SOURCES} PROPERTIES COMPILE_OPTIONS
  "${RIGCAL_DETECTION_FLAGS}")
# The plain correlation loop (the fallback target) and the case maps are worth vectorising in
# full.
set_source_files_properties(detection/correlation_rows.cpp detection/likelihood.cpp
  PROPERTIES COMPILE_OPTIONS "-O3;-ffp-contract=off")

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/render ${CMAKE_CURRENT_BINARY_DIR}/render)

# Tests of the detection, against OpenCV oracles and rendered targets with known corners.
set(RIGCAL_DETECT_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests)
foreach(test filter binary primitives boards target)
  vendor_test(rigcal_detect_${test}_test LABEL rigcal TIMEOUT 300
    SOURCES ${RIGCAL_DETECT_TESTS}/detect_${test}_test.cpp
    LIBS rigcal_engine mcv_support rigcal_target_render OpenMP::OpenMP_CXX)
  # The references the detection is compared with bit for bit keep the same unfused order.
  target_compile_options(rigcal_detect_${test}_test PRIVATE -ffp-contract=off)
  target_compile_definitions(rigcal_detect_${test}_test
    PRIVATE RIGCAL_TEST_DATA_DIR="${RIGCAL_DETECT_TESTS}/data")
endforeach()

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/bench ${CMAKE_CURRENT_BINARY_DIR}/bench)
