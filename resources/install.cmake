# Installs the desktop entry and the application icon under share/.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tvshelf.desktop DESTINATION share/applications)
foreach(size 16 32 48 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/hicolor/${size}x${size}/apps/tvshelf.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
