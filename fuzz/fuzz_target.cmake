# quillorn_add_fuzzer(<name> SOURCES ... DEPS ...)
# One libFuzzer binary, built with AddressSanitizer and UndefinedBehaviorSanitizer. The libraries
# it links are coverage-guided only when they are compiled with -fsanitize=fuzzer-no-link as well
# (scripts/fuzz.sh passes it in CMAKE_CXX_FLAGS); without it the fuzzer still runs, but blind.
include_guard(GLOBAL)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (libFuzzer); configure with CXX=clang++")
endif()
if(NOT CMAKE_CXX_FLAGS MATCHES "fuzzer-no-link")
    message(WARNING "The libraries are not built with -fsanitize=fuzzer-no-link: "
                    "the fuzz targets will not see their coverage")
endif()

# Builds every fuzz target and nothing else.
add_custom_target(fuzzers)

function(quillorn_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE quillorn_flags ${ARG_DEPS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
                                           -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    add_dependencies(fuzzers ${name})
endfunction()
