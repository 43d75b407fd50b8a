# Checks of the desktop entry, the AppStream data and the version they and the
# package changelog carry, with the tools a Debian system uses (label lint;
# scripts/deps package installs them). The manual pages are checked in man/.
set(check ${PROJECT_SOURCE_DIR}/tests/package/check-data.sh)
add_test(NAME lint_desktop_entry COMMAND bash ${check} desktop ${PROJECT_SOURCE_DIR}/resources/tvshelf.desktop)
add_test(NAME lint_metainfo COMMAND bash ${check} metainfo ${PROJECT_SOURCE_DIR}/resources/tvshelf.metainfo.xml)
add_test(NAME lint_versions
         COMMAND bash ${check} versions ${PROJECT_VERSION}
                 ${PROJECT_SOURCE_DIR}/resources/tvshelf.metainfo.xml ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_tests_properties(lint_desktop_entry lint_metainfo lint_versions PROPERTIES LABELS lint)
