# `cmake --build --preset windows --target package` makes quillorn-<version>-windows-x64.zip: the
# programs at its top beside a settings file holding only comments, the Windows section of the
# README and the licences of what is linked into the programs (the runtime is static, so the
# programs import system DLLs alone). With makensis at hand an installer is made as well; it
# leaves the sample settings file out, since a read-only file in the installation folder would
# be taken for the settings and could not be written.
set(QUILLORN_PACKAGE_VERSION
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")

# The programs, by target name, as far as this build defines them.
foreach(program IN ITEMS quillorn_exe quillorn-ocr)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION . COMPONENT programs)
    endif()
endforeach()

install(FILES "${PROJECT_SOURCE_DIR}/res/windows/ZOzoz.ini" DESTINATION . COMPONENT sample)

# README.txt: the Windows section of README.md, taken when the build is configured.
file(READ "${PROJECT_SOURCE_DIR}/README.md" readme)
string(FIND "${readme}" "\n## Windows\n" sectionStart)
if(sectionStart LESS 0)
    message(FATAL_ERROR "README.md has no Windows section for the package")
endif()
string(SUBSTRING "${readme}" ${sectionStart} -1 section)
string(SUBSTRING "${section}" 1 -1 section)
string(FIND "${section}" "\n## " sectionEnd)
if(sectionEnd GREATER 0)
    string(SUBSTRING "${section}" 0 ${sectionEnd} section)
endif()
file(WRITE "${PROJECT_BINARY_DIR}/package/README.txt" "# Quillorn ${QUILLORN_PACKAGE_VERSION}\n\n${section}\n")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/README.md")
install(FILES "${PROJECT_BINARY_DIR}/package/README.txt" DESTINATION . COMPONENT programs)

# Statically linked: GCC's runtime (libstdc++, libgcc), the mingw-w64 runtime with winpthreads,
# and the header-only nlohmann/json; their licence texts as Debian ships them.
set(licences
    "libstdc++ and libgcc" gcc-mingw-w64-x86-64-posix-runtime gcc-runtime.txt
    "mingw-w64 runtime and winpthreads" mingw-w64-x86-64-dev mingw-w64.txt
    "nlohmann/json" nlohmann-json3-dev nlohmann-json.txt)
while(licences)
    list(POP_FRONT licences what debianPackage name)
    find_file(licence_${name} copyright PATHS "/usr/share/doc/${debianPackage}"
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT licence_${name})
        message(FATAL_ERROR "no licence text of ${what} (Debian package ${debianPackage})")
    endif()
    install(FILES "${licence_${name}}" DESTINATION licenses RENAME ${name} COMPONENT programs)
endwhile()

set(CPACK_PACKAGE_NAME "quillorn")
set(CPACK_PACKAGE_VENDOR "Quillorn")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${QUILLORN_PACKAGE_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "quillorn-${QUILLORN_PACKAGE_VERSION}-windows-x64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Quillorn")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "ZIP")

find_program(QUILLORN_MAKENSIS makensis)
if(QUILLORN_MAKENSIS)
    list(APPEND CPACK_GENERATOR "NSIS")
    # 64-bit: a 32-bit installer does not run where only 64-bit Windows programs can. CPack's own
    # script with that target after its first line (which starts with the byte order mark), found
    # before CPack's through the module path.
    file(READ "${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in" nsisTemplate)
    string(FIND "${nsisTemplate}" "\n" firstLineEnd)
    math(EXPR restStart "${firstLineEnd} + 1")
    string(SUBSTRING "${nsisTemplate}" 0 ${restStart} firstLine)
    string(SUBSTRING "${nsisTemplate}" ${restStart} -1 rest)
    file(WRITE "${PROJECT_BINARY_DIR}/package/nsis/NSIS.template.in"
         "${firstLine}Target amd64-unicode\n${rest}")
    set(CPACK_MODULE_PATH "${PROJECT_BINARY_DIR}/package/nsis" ${CMAKE_MODULE_PATH})
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set(CPACK_NSIS_PACKAGE_NAME "Quillorn")
    set(CPACK_NSIS_DISPLAY_NAME "Quillorn")
    set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/res/quillorn.ico")
    set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/res/quillorn.ico")
    set(CPACK_NSIS_INSTALLED_ICON_NAME "quillorn.exe")
    if(TARGET quillorn_exe)
        set(CPACK_PACKAGE_EXECUTABLES "quillorn;Quillorn")
    endif()
endif()
# Each generator takes its components from here: the archive all, the installer all but the
# sample settings file.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/package/generator-options.cmake")
file(WRITE "${CPACK_PROJECT_CONFIG_FILE}" [=[
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_COMPONENTS_ALL programs)
    set(CPACK_MONOLITHIC_INSTALL OFF)
endif()
]=])
include(CPack)
