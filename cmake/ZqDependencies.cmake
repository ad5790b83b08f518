# Every library comes from Debian; scripts/install-deps installs what is missing.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Freetype REQUIRED)
find_package(cJSON REQUIRED)
find_package(glm REQUIRED)
find_package(GEOS REQUIRED)
# Debian's per-module OpenCV packages ship no CMake config: find the three modules by hand.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(zq_opencv INTERFACE)
add_library(zq::opencv ALIAS zq_opencv)
target_include_directories(zq_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
foreach(_m core imgproc imgcodecs)
    find_library(OPENCV_${_m}_LIBRARY opencv_${_m} REQUIRED)
    target_link_libraries(zq_opencv INTERFACE ${OPENCV_${_m}_LIBRARY})
endforeach()
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp REQUIRED)
# Secret Service client of the credential store.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# USB printer link.
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
# Device QR codes.
pkg_check_modules(LIBQRENCODE REQUIRED IMPORTED_TARGET libqrencode)

# The application's dependencies as one interface target (libglyptor links only its own).
add_library(zq_deps INTERFACE)
add_library(zq::deps ALIAS zq_deps)
target_include_directories(zq_deps INTERFACE ${RAPIDXML_INCLUDE_DIR} ${CJSON_INCLUDE_DIRS})
target_link_libraries(zq_deps INTERFACE
    ZLIB::ZLIB OpenSSL::Crypto OpenSSL::SSL CURL::libcurl SQLite::SQLite3 Freetype::Freetype
    cjson glm::glm PkgConfig::LIBZIP PkgConfig::POLYCLIPPING PkgConfig::LIBSECRET
    PkgConfig::LIBUSB PkgConfig::LIBQRENCODE)

# Thrift runtime of the cloud service's RPC transport; its compiler builds the test peer.
pkg_check_modules(THRIFT REQUIRED IMPORTED_TARGET thrift)
target_link_libraries(zq_deps INTERFACE PkgConfig::THRIFT)

if(ZQ_BUILD_TESTS)
    find_package(GTest REQUIRED)
    pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
    find_program(THRIFT_COMPILER thrift REQUIRED)
endif()
if(ZQ_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()

# OpenGL 2.1 fixed function with GLU for the 3D view; EGL gives it an offscreen context
# (surfaceless Mesa) in the window, the tests and the snapshots alike.
# libGL (not glvnd's libOpenGL) exports the ARB buffer-object entry points the view calls.
set(OpenGL_GL_PREFERENCE LEGACY)
find_package(OpenGL REQUIRED COMPONENTS EGL)
if(NOT TARGET OpenGL::GLU)
    message(FATAL_ERROR "GLU not found (libglu1-mesa-dev)")
endif()
target_link_libraries(zq_deps INTERFACE OpenGL::GL OpenGL::GLU OpenGL::EGL)
target_compile_definitions(zq_deps INTERFACE GL_GLEXT_PROTOTYPES)
