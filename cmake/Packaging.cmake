# A Debian package of the program: cpack -G DEB in the build folder. Its dependencies come from the
# libraries the executable links (dpkg-shlibdeps), besides Qt's Russian translations, which the
# windows load at start.
set(CPACK_PACKAGE_NAME kolvex)
set(CPACK_PACKAGE_VENDOR Norvane)
set(CPACK_PACKAGE_CONTACT "Norvane <kolvex@norvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "seal a file with a password and open it again")
# Wrapped as Debian's control files expect their long descriptions.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kolvex seals one file at a time with a password: the file keeps its path and"
  "name, and its content is replaced by a text container that Kolvex opens again"
  "with the same password. It also shows any file's content as text. Its windows"
  "speak Russian."
  "Sealing keeps a file's content from casual eyes; it is not strong encryption.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://norvane.org/kolvex/")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
