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

# --version of every program (every executable named tvshelf or tvshelf-…),
# and the viewer's command line without a display.
get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
set(programs)
foreach(target ${targets})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND target MATCHES "^tvshelf(-.+)?$")
    list(APPEND programs $<TARGET_FILE:${target}>)
  endif()
endforeach()
if(TARGET tvshelf)
  add_test(NAME programs_command_line
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/programs.sh ${PROJECT_VERSION} ${programs})
  set_tests_properties(programs_command_line PROPERTIES LABELS unit)
endif()
