# A Debian package of the program: cpack -G DEB in the build folder. Its dependencies come from the
# libraries the executables link (dpkg-shlibdeps, from dpkg-dev; without it the package would
# depend on the translations alone), besides Qt's Russian translations, which the windows load at
# start. Qt's Wayland platform is a recommendation: without it the windows need X11 (or XWayland).
include(GNUInstallDirs)

# Sealed files as a type of their own, known by the signature whatever their names, with their
# icon; the desktop entry names the type, so Kolvex opens them. Debian's triggers update the
# databases when the package is installed.
if(KOLVEX_BUILD_UI)
  set(mime ${PROJECT_SOURCE_DIR}/packaging/mime)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.norvane.Kolvex.mime.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME org.norvane.Kolvex.xml)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${mime}/hicolor/${size}x${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes
      RENAME application-x-kolvex-sealed.png)
  endforeach()
  install(FILES ${mime}/sealed.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes
    RENAME application-x-kolvex-sealed.svg)

  # The file managers' context menus: seal, open and view with Kolvex. Those that read a
  # system-wide folder get their files; for those whose menus are the user's own, kolvex-menus
  # adds the entries to the user's.
  set(menus ${PROJECT_SOURCE_DIR}/packaging/menus)
  set(kio ${CMAKE_INSTALL_DATADIR}/kio/servicemenus)
  install(FILES ${menus}/kio.desktop DESTINATION ${kio} RENAME org.norvane.Kolvex.desktop)
  install(FILES ${menus}/kio-seal.desktop DESTINATION ${kio} RENAME org.norvane.Kolvex.seal.desktop)
  foreach(action seal open view)
    install(FILES ${menus}/${action}.nemo_action DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions
      RENAME org.norvane.Kolvex.${action}.nemo_action)
    install(FILES ${menus}/${action}.action.desktop
      DESTINATION ${CMAKE_INSTALL_DATADIR}/file-manager/actions
      RENAME org.norvane.Kolvex.${action}.desktop)
  endforeach()
  install(PROGRAMS ${menus}/kolvex-menus DESTINATION ${CMAKE_INSTALL_BINDIR})
  # An install into a prefix (cmake --install build --prefix ~/.local) refreshes the databases
  # there that the desktop reads the type, its default application and the icons from, as the
  # triggers do for the package; a staged install (DESTDIR, as cpack makes the package) leaves
  # them to the triggers.
  install(CODE "set(kolvex_datadir \"${CMAKE_INSTALL_DATADIR}\")")
  install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "")
      cmake_path(ABSOLUTE_PATH kolvex_datadir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
      set(refresh "update-mime-database|mime" "update-desktop-database|applications")
      # An icon cache that is there already would hide the new icons until it is made again.
      if(EXISTS "${kolvex_datadir}/icons/hicolor/icon-theme.cache")
        list(APPEND refresh "gtk-update-icon-cache -q -t -f|icons/hicolor")
      endif()
      foreach(pair IN LISTS refresh)
        string(REPLACE "|" ";" pair "${pair}")
        list(GET pair 0 command)
        list(GET pair 1 folder)
        separate_arguments(command)
        list(GET command 0 tool)
        unset(found)
        find_program(found ${tool} NO_CACHE)
        if(found)
          message(STATUS "Refreshing: ${kolvex_datadir}/${folder}")
          execute_process(COMMAND ${command} "${kolvex_datadir}/${folder}"
            COMMAND_ERROR_IS_FATAL ANY)
        else()
          message(STATUS "${tool} is not installed: run it on ${kolvex_datadir}/${folder} once it is")
        endif()
      endforeach()
    endif()
  ]])
endif()

# The man pages, in English and in Russian (ru/), installed compressed as Debian's tools expect;
# -n keeps the archive reproducible.
set(manpages)
if(KOLVEX_BUILD_UI)
  list(APPEND manpages kolvex.1 ru/kolvex.1)
endif()
if(KOLVEX_BUILD_CLI)
  list(APPEND manpages kolvex-cli.1 ru/kolvex-cli.1)
endif()
set(compressed)
foreach(page ${manpages})
  set(source ${PROJECT_SOURCE_DIR}/packaging/${page})
  set(gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
  get_filename_component(language ${page} DIRECTORY)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man/${language}
    COMMAND gzip -9nc ${source} > ${gz}
    DEPENDS ${source} VERBATIM)
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man1)
  list(APPEND compressed ${gz})
endforeach()
add_custom_target(kolvex_manpages ALL DEPENDS ${compressed})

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
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
