# The Windows build: Windows' own libraries stand behind the platform interfaces (WinHTTP, DPAPI,
# WIC, the code page functions), so from outside come only the header-only JSON library and
# GoogleTest, built with the cross compiler.
find_package(Threads REQUIRED)

target_compile_definitions(quillorn_flags INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# Debian's nlohmann/json headers serve the cross build as well. They are seen through a folder that
# holds nothing else, so that no other header of the build machine can shadow one of mingw's.
find_path(QUILLORN_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
set(hostHeaders "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${hostHeaders}")
file(CREATE_LINK "${QUILLORN_NLOHMANN_INCLUDE}/nlohmann" "${hostHeaders}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${hostHeaders}")

if(QUILLORN_BUILD_TESTS)
    find_path(QUILLORN_GOOGLETEST_SOURCE CMakeLists.txt PATHS /usr/src/googletest
              NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory("${QUILLORN_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest"
                     EXCLUDE_FROM_ALL SYSTEM)
    foreach(library gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${library})
            add_library(GTest::${library} ALIAS ${library})
        endif()
    endforeach()

    # Every test program runs under 64-bit Wine in a prefix of this build folder's own, which the
    # runner makes on first use; tests never touch the user's own Wine prefix.
    find_program(QUILLORN_WINE64 wine64 PATHS /usr/lib/wine /usr/lib64/wine /opt/wine/bin
                 NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "${PROJECT_SOURCE_DIR}/scripts/wine-run.sh;${QUILLORN_WINE64};${CMAKE_BINARY_DIR}/wineprefix")
endif()
