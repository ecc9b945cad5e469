# The program's Win32 layer: the Qt-free functions that the Qt classes call on Windows,
# listed once. The program's own build links it on Windows; tests/win32 (a mingw-w64
# project of its own, run by tools/win32-tests.sh under wine) builds it with its tests.
get_filename_component(TOVIVPN_WIN32_TOP ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

add_library(tovivpn-win32 STATIC)
target_sources(tovivpn-win32 PRIVATE
    # The entry shim that turns the wide command line into the argument vector.
    ${TOVIVPN_WIN32_TOP}/app/win32/commandline.cpp ${TOVIVPN_WIN32_TOP}/app/win32/commandline.h
    ${TOVIVPN_WIN32_TOP}/settings/win32/runkey.cpp ${TOVIVPN_WIN32_TOP}/settings/win32/runkey.h
    ${TOVIVPN_WIN32_TOP}/desktop/win32/servicestate.cpp
    ${TOVIVPN_WIN32_TOP}/desktop/win32/servicestate.h
    ${TOVIVPN_WIN32_TOP}/desktop/win32/processstart.cpp
    ${TOVIVPN_WIN32_TOP}/desktop/win32/processstart.h
    ${TOVIVPN_WIN32_TOP}/desktop/win32/scriptpath.cpp
    ${TOVIVPN_WIN32_TOP}/desktop/win32/scriptpath.h
    ${TOVIVPN_WIN32_TOP}/desktop/win32/windowlist.cpp
    ${TOVIVPN_WIN32_TOP}/desktop/win32/windowlist.h
    ${TOVIVPN_WIN32_TOP}/ipc/win32/pipeowner.cpp ${TOVIVPN_WIN32_TOP}/ipc/win32/pipeowner.h
    ${TOVIVPN_WIN32_TOP}/ipc/win32/pipepeer.cpp ${TOVIVPN_WIN32_TOP}/ipc/win32/pipepeer.h
    ${TOVIVPN_WIN32_TOP}/stats/win32/volumekind.cpp ${TOVIVPN_WIN32_TOP}/stats/win32/volumekind.h
)
target_include_directories(tovivpn-win32 PUBLIC ${TOVIVPN_WIN32_TOP})
target_link_libraries(tovivpn-win32 PUBLIC shell32 advapi32 user32)
