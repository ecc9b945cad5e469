# Completions for bash, zsh and fish, where Debian's shells look for them.
if(NOT WIN32)
    include(GNUInstallDirs)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/tovivpn.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tovivpn)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/_tovivpn
            DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/tovivpn.fish
            DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endif()
