# Common flags and the three kinds of target: a module library, a test binary and a benchmark.
include(GoogleTest)

add_library(quillorn_flags INTERFACE)
target_compile_options(quillorn_flags INTERFACE -Wall -Wextra -Wpedantic $<$<BOOL:${QUILLORN_WERROR}>:-Werror>)
if(QUILLORN_SANITIZE)
    target_compile_options(quillorn_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                    -fno-sanitize-recover=undefined)
    target_link_options(quillorn_flags INTERFACE -fsanitize=address,undefined)
endif()

# quillorn_add_library(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# Headers are included as "module/header.h" from src/.
function(quillorn_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE quillorn_flags ${ARG_PRIVATE_DEPS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# quillorn_add_test(<name> SOURCES ... DEPS ... [ENVIRONMENT VAR=value ...] [LABELS ...])
# One GoogleTest binary; every case becomes a CTest test, found when the tests run.
function(quillorn_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;ENVIRONMENT;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE quillorn_flags ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        QUILLORN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        QUILLORN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    # Empty values would shift the property list, and a list value must keep its separators.
    set(properties TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        string(REPLACE ";" "\\;" labels "${ARG_LABELS}")
        list(APPEND properties LABELS "${labels}")
    endif()
    # Test discovery passes the properties through several rounds of list expansion, where a
    # second ENVIRONMENT value would be lost. The variables go in front of the test command
    # instead, through env, which discovery and every test run start the binary with (ahead of
    # the emulator of a cross build).
    if(ARG_ENVIRONMENT)
        get_target_property(emulator ${name} CROSSCOMPILING_EMULATOR)
        if(NOT emulator)
            set(emulator)
        endif()
        set_target_properties(${name} PROPERTIES
            CROSSCOMPILING_EMULATOR "env;${ARG_ENVIRONMENT};${emulator}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_PREFIX "${name}."
        # Cases are named by their tables; a printed parameter would put raw bytes in the name.
        NO_PRETTY_VALUES
        PROPERTIES ${properties})
endfunction()

# quillorn_add_bench(<name> SOURCES ... DEPS ...)
function(quillorn_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE quillorn_flags ${ARG_DEPS} benchmark::benchmark)
    # The helpers every benchmark shares (reports, Xvfb, sandboxes) sit at the top of bench/.
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/bench")
    target_compile_definitions(${name} PRIVATE QUILLORN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_dependencies(bench ${name})
endfunction()
