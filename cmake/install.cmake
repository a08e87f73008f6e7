# cmake --install and the native packages: the vortica program, its manual page and bash
# completion (written from its help texts, tools/cli_documents), and the README with the
# effect gallery. The test programs and generators are never installed.
# The documentation under the program's own name, not the project's.
set(CMAKE_INSTALL_DOCDIR share/doc/vortica)
include(GNUInstallDirs)

# Debian's policy for what is installed: the manual page and a Debian changelog compressed
# (gzip -n: no name or time inside, so that two builds are alike) and a copyright file. The
# changelog's date honours SOURCE_DATE_EPOCH.
string(TIMESTAMP VORTICA_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/generated/changelog @ONLY)
set(VORTICA_MAN_PAGE_GZ ${CMAKE_BINARY_DIR}/generated/vortica.1.gz)
set(VORTICA_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/generated/changelog.gz)
add_custom_command(OUTPUT ${VORTICA_MAN_PAGE_GZ} ${VORTICA_CHANGELOG_GZ}
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\" && gzip -9nc \"$2\" > \"$3\""
          ${VORTICA_MAN_PAGE} ${VORTICA_MAN_PAGE_GZ} ${CMAKE_BINARY_DIR}/generated/changelog ${VORTICA_CHANGELOG_GZ}
  DEPENDS ${VORTICA_MAN_PAGE} ${CMAKE_BINARY_DIR}/generated/changelog VERBATIM)
add_custom_target(vortica_compressed_documents ALL DEPENDS ${VORTICA_MAN_PAGE_GZ} ${VORTICA_CHANGELOG_GZ})
# The manual page is written in tools/: its target first, so that the file is there.
add_dependencies(vortica_compressed_documents vortica_cli_documents)

install(TARGETS vortica RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VORTICA_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VORTICA_CHANGELOG_GZ} cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${VORTICA_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vortica)
install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A Debian package and a .tar.gz of the same tree (cpack, run by tools/release.sh).
set(CPACK_PACKAGE_NAME vortica)
set(CPACK_PACKAGE_VENDOR "Orvelle")
set(CPACK_PACKAGE_CONTACT "Orvelle <vortica@orvelle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Filters animations with the Vortica #1 effects and builds one shared palette")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vortica-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The shared libraries vortica links (libgif, libpng, zlib, the C++ runtime), found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The extended description in lines of at most 80 characters, each after one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "vortica reads GIF, PNG and .anm animations, filters every frame with one
 of twenty effects and reduces all frames to one shared palette, as the
 Vortica #1 plug-in's Build does.")
include(CPack)
