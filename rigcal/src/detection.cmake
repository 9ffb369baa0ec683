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
  detection/detection_driver.cpp
  detection/filter_context.cpp
  detection/likelihood.cpp
  detection/marker_test.cpp
  detection/toolbox.cpp
  detection/whole_target.cpp
)
target_sources(rigcal_engine PRIVATE ${RIGCAL_DETECTION_SOURCES})
# Detection filters megapixel images with large templates; unoptimised builds (Debug, the
# sanitizer suite) would spend minutes there, so these sources are always optimised.
set_source_files_properties(${RIGCAL_DETECTION_SOURCES} PROPERTIES COMPILE_OPTIONS "-O2")
# The correlation's row loops are worth vectorising in full.
set_source_files_properties(detection/filter_context.cpp PROPERTIES COMPILE_OPTIONS "-O3")

add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/render ${CMAKE_CURRENT_BINARY_DIR}/render)

# Tests of the detection, against OpenCV oracles and rendered targets with known corners.
set(RIGCAL_DETECT_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests)
foreach(test filter binary primitives boards target)
  if(EXISTS ${RIGCAL_DETECT_TESTS}/detect_${test}_test.cpp)
    vendor_test(rigcal_detect_${test}_test LABEL rigcal TIMEOUT 300
      SOURCES ${RIGCAL_DETECT_TESTS}/detect_${test}_test.cpp
      LIBS rigcal_engine mcv_support rigcal_target_render OpenMP::OpenMP_CXX)
  endif()
endforeach()

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/bench/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/bench ${CMAKE_CURRENT_BINARY_DIR}/bench)
endif()
