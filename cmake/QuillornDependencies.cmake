# Every external library the project uses, found once so that module CMakeLists only link targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test Network DBus)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-shm)

if(QUILLORN_BUILD_TESTS OR QUILLORN_BUILD_BENCH)
    find_package(GTest REQUIRED)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(QUILLORN_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()

# Debian's split OpenCV packages (libopencv-dnn-dev, libopencv-imgproc-dev) ship neither a CMake
# package nor a pkg-config file; those come only with the whole of libopencv-dev.
find_path(OPENCV_INCLUDE_DIR opencv2/dnn.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(Quillorn::OpenCV INTERFACE IMPORTED)
target_include_directories(Quillorn::OpenCV SYSTEM INTERFACE "${OPENCV_INCLUDE_DIR}")
foreach(component dnn imgproc core)
    find_library(OPENCV_${component}_LIBRARY opencv_${component} REQUIRED)
    target_link_libraries(Quillorn::OpenCV INTERFACE "${OPENCV_${component}_LIBRARY}")
endforeach()
