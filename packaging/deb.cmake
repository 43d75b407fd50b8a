# The Debian package, made by `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/package-test does both):
# tvshelf_<version>_<arch>.deb with the programs, their manual pages, the
# desktop entry, the icons and the AppStream data. Its Depends come from the
# binaries (dpkg-shlibdeps: GTK, WebKitGTK, curl, PCRE2, libjpeg, libpng,
# SQLite for the playback store; scripts/package-test checks they are
# there); the GStreamer plugins that play the demo's WebM
# clips and a catalogue's videos in the web view are Recommends.
include_guard(GLOBAL)

set(TVSHELF_MAINTAINER "tvshelf developers <tvshelf@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# The documentation every Debian package carries.
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tvshelf)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tvshelf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tvshelf developers")
set(CPACK_PACKAGE_CONTACT ${TVSHELF_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TVSHELF_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/tvshelf/tvshelf)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, gstreamer1.0-plugins-bad")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "viewer for a local catalogue of TV series
tvshelf shows a catalogue of TV series kept in a folder: posters, episode
titles, stills and descriptions in plain settings files next to the pictures.
One dark window that stays on top shows a series' poster or a playing
episode, with a series list that slides out of its right edge; it lives in
the notification area until you quit it. The interface is in Russian.
.
tvshelf-check names every problem of a catalogue with its file and line.")
include(CPack)
