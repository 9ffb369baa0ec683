# Third-party libraries of the calibration engine. Debian ships OpenCV without a CMake
# config or pkg-config file unless the full libopencv-dev is installed, so the modules are
# found by header and library name and wrapped in imported targets.

find_path(RIGCAL_OPENCV_INCLUDE_DIR opencv2/core/core_c.h PATH_SUFFIXES opencv4 REQUIRED)

# rigcal_find_opencv_module(<module> [REQUIRED])
# Defines the imported target rigcal::opencv_<module> when the library is present.
# Without the module's development package (calib3d for armhf, where it does not co-install)
# the runtime library is taken by its versioned name, with the architecture-independent headers.
function(rigcal_find_opencv_module module)
  find_library(RIGCAL_OPENCV_${module}_LIBRARY
    NAMES opencv_${module} libopencv_${module}.so.406 ${ARGN})
  if(RIGCAL_OPENCV_${module}_LIBRARY AND NOT TARGET rigcal::opencv_${module})
    add_library(rigcal::opencv_${module} UNKNOWN IMPORTED GLOBAL)
    set_target_properties(rigcal::opencv_${module} PROPERTIES
      IMPORTED_LOCATION ${RIGCAL_OPENCV_${module}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${RIGCAL_OPENCV_INCLUDE_DIR})
  endif()
endfunction()

# The engine itself needs only core and imgproc.
rigcal_find_opencv_module(core REQUIRED)
rigcal_find_opencv_module(imgproc REQUIRED)
# The tests use calib3d and imgcodecs as oracles; imgcodecs is missing from the 32-bit ARM
# build, whose tests leave out what needs it.
rigcal_find_opencv_module(calib3d)
rigcal_find_opencv_module(imgcodecs)

# Debian's reference LAPACK and BLAS (32-bit integers, Fortran string lengths at the end).
set(BLA_VENDOR Generic)
find_package(LAPACK REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)

# Highway, for the detection's vector kernels (runtime dispatch on x86-64).
find_package(hwy CONFIG REQUIRED)
