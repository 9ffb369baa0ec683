# The one place that finds third-party packages. A component names what it uses with
# vendor_find(<package>...) and links the targets below; each package is looked for once per
# tree, by the first component that asks, so a tree that builds only part of the system (the
# 32-bit ARM cross build of librigcal, the libFuzzer tree) never needs the others' packages.
#
#   package    targets                                        when missing
#   Threads    Threads::Threads                               configure fails
#   GTest      GTest::gtest GTest::gmock GTest::gtest_main    configure fails
#   benchmark  benchmark::benchmark                           no target (benchmarks skipped)
#   Python3    Python3::Interpreter                           configure fails
#   OpenSSL    OpenSSL::Crypto OpenSSL::SSL (3.x)             configure fails
#   CURL       PkgConfig::CURL                                configure fails
#   SQLite3    SQLite::SQLite3                                configure fails
#   upnp       PkgConfig::UPNP (libupnp with its ixml)        configure fails
#   vncclient  PkgConfig::VNCCLIENT                           configure fails
#   vncserver  PkgConfig::VNCSERVER                           no target
#   OpenCV     opencv::core opencv::imgproc                   configure fails
#              opencv::calib3d opencv::imgcodecs              no target (armhf lacks them)
#   LAPACK     LAPACK::LAPACK (Debian's reference, 32-bit)    configure fails
#   OpenMP     OpenMP::OpenMP_CXX                             configure fails
#   hwy        hwy::hwy                                       configure fails
#   libyuv     libyuv::libyuv                                 no target
#
# Optional packages leave no target behind when missing: test for it with if(TARGET ...).

# vendor_find(<package>...)
function(vendor_find)
  foreach(package IN LISTS ARGN)
    get_property(looked GLOBAL PROPERTY VENDOR_FIND_${package} SET)
    if(NOT looked)
      set_property(GLOBAL PROPERTY VENDOR_FIND_${package} TRUE)
      _vendor_find_package(${package})
    endif()
  endforeach()
endfunction()

# The targets a package module makes are visible in its caller's folder only; the first
# component to ask is any folder, so every target is made global.
function(_vendor_make_global)
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      get_target_property(global ${target} IMPORTED_GLOBAL)
      if(NOT global)
        set_target_properties(${target} PROPERTIES IMPORTED_GLOBAL TRUE)
      endif()
    endif()
  endforeach()
endfunction()

# Debian ships OpenCV without a CMake config or pkg-config file unless the full libopencv-dev
# is installed, so the modules are found by header and library name. Without a module's
# development package (calib3d for armhf, where it does not co-install) the runtime library
# is taken by its versioned name, with the architecture-independent headers.
function(_vendor_find_opencv_module module)
  find_library(VENDOR_OPENCV_${module}_LIBRARY
    NAMES opencv_${module} libopencv_${module}.so.406 ${ARGN})
  if(VENDOR_OPENCV_${module}_LIBRARY)
    add_library(opencv::${module} UNKNOWN IMPORTED GLOBAL)
    set_target_properties(opencv::${module} PROPERTIES
      IMPORTED_LOCATION ${VENDOR_OPENCV_${module}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${VENDOR_OPENCV_INCLUDE_DIR})
  endif()
endfunction()

# _vendor_pkg_config(<prefix> <module> [REQUIRED]): PkgConfig::<prefix> from a pkg-config module.
function(_vendor_pkg_config prefix module)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(${prefix} ${ARGN} IMPORTED_TARGET GLOBAL ${module})
endfunction()

function(_vendor_find_package package)
  # Module-made targets (BLAS::BLAS behind LAPACK::LAPACK, ...) become global as well.
  set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
  if(package STREQUAL "Threads")
    find_package(Threads REQUIRED)
    _vendor_make_global(Threads::Threads)
  elseif(package STREQUAL "GTest")
    find_package(GTest REQUIRED)
    _vendor_make_global(GTest::gtest GTest::gmock GTest::gtest_main GTest::gmock_main)
  elseif(package STREQUAL "benchmark")
    find_package(benchmark QUIET)
    _vendor_make_global(benchmark::benchmark)
  elseif(package STREQUAL "Python3")
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    _vendor_make_global(Python3::Interpreter)
  elseif(package STREQUAL "OpenSSL")
    find_package(OpenSSL 3 REQUIRED)
    _vendor_make_global(OpenSSL::Crypto OpenSSL::SSL)
  elseif(package STREQUAL "SQLite3")
    find_package(SQLite3 REQUIRED)
    _vendor_make_global(SQLite::SQLite3)
  elseif(package STREQUAL "CURL")
    _vendor_pkg_config(CURL libcurl REQUIRED)
  elseif(package STREQUAL "upnp")
    _vendor_pkg_config(UPNP libupnp REQUIRED)
  elseif(package STREQUAL "vncclient")
    _vendor_pkg_config(VNCCLIENT libvncclient REQUIRED)
  elseif(package STREQUAL "vncserver")
    _vendor_pkg_config(VNCSERVER libvncserver)
  elseif(package STREQUAL "OpenCV")
    find_path(VENDOR_OPENCV_INCLUDE_DIR opencv2/core/core_c.h PATH_SUFFIXES opencv4 REQUIRED)
    _vendor_find_opencv_module(core REQUIRED)
    _vendor_find_opencv_module(imgproc REQUIRED)
    _vendor_find_opencv_module(calib3d)
    _vendor_find_opencv_module(imgcodecs)
  elseif(package STREQUAL "LAPACK")
    # Debian's reference LAPACK and BLAS (32-bit integers, Fortran string lengths at the end).
    set(BLA_VENDOR Generic)
    find_package(LAPACK REQUIRED)
    _vendor_make_global(LAPACK::LAPACK BLAS::BLAS)
  elseif(package STREQUAL "OpenMP")
    find_package(OpenMP REQUIRED COMPONENTS CXX)
    _vendor_make_global(OpenMP::OpenMP_CXX)
  elseif(package STREQUAL "hwy")
    find_package(hwy CONFIG REQUIRED)
    _vendor_make_global(hwy::hwy hwy::hwy_contrib)
  elseif(package STREQUAL "libyuv")
    find_library(VENDOR_LIBYUV_LIBRARY yuv)
    find_path(VENDOR_LIBYUV_INCLUDE_DIR libyuv.h)
    if(VENDOR_LIBYUV_LIBRARY AND VENDOR_LIBYUV_INCLUDE_DIR)
      add_library(libyuv::libyuv UNKNOWN IMPORTED GLOBAL)
      set_target_properties(libyuv::libyuv PROPERTIES
        IMPORTED_LOCATION ${VENDOR_LIBYUV_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${VENDOR_LIBYUV_INCLUDE_DIR})
    endif()
  else()
    message(FATAL_ERROR "vendor_find: no recipe for the package ${package} "
                        "(cmake/Dependencies.cmake lists the known ones)")
  endif()
endfunction()
