# Installs the desktop entry, the application icon and the AppStream data
# under share/.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tvshelf.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tvshelf.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo
        RENAME io.github.tvshelf.tvshelf.metainfo.xml)
foreach(size 16 32 48 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/hicolor/${size}x${size}/apps/tvshelf.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
