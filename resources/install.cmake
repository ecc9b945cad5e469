# Linux install: the program, and a desktop entry with its icon, so the application menu
# can start it; on a desktop without a notification area a second start from that menu
# is how the hidden window comes back.
if(NOT WIN32)
    include(GNUInstallDirs)
    install(TARGETS tovivpn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/tovivpn.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/icon.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME tovivpn.svg)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/tovivpn-256.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
            RENAME tovivpn.png)
    # The tray's state icons by name, at the sizes panels ask for and scalable, so that a
    # status notifier host draws them crisp (resources/trayicons.cpp paints them).
    install(DIRECTORY ${TOVIVPN_TRAY_ICONS_FOLDER}/
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()
if(NOT WIN32)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/tovivpn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/com.tovivpn.ToviVPN.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
