# `cmake --build <dir> --target package` makes a Debian package of what `install` puts in place:
# both programs, the desktop entry with its capture action and the icon. The libraries it needs
# come from dpkg-shlibdeps; the offline engine's models are Debian packages of their own.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "quillorn")
set(CPACK_PACKAGE_VENDOR "Quillorn")
set(CPACK_PACKAGE_CONTACT "Quillorn developers <quillorn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit loads its window-system plugins at run time, so no library names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-chi-sim, tesseract-ocr-eng")
set(CPACK_STRIP_FILES ON)
include(CPack)
