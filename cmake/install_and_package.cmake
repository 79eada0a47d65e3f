# `cmake --install` lays out:
#   bin/DorvanTypingMonitor, bin/DorvanTypingOverlay (Linux)
#   share/dorvan-typing-monitor/protocol/messages.schema.json
#   share/doc/dorvan-typing-monitor/ (README, its pictures, the macOS notes, the license if any)
#   share/applications/dorvan-typing-overlay.desktop (Linux)
# and CPack builds a Debian package of the same tree (`cpack -G DEB` in the build folder).
include(GNUInstallDirs)

set(DTM_PACKAGE_NAME dorvan-typing-monitor)
set(DTM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${DTM_PACKAGE_NAME})

install(TARGETS DorvanTypingMonitor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET DorvanTypingOverlay)
    install(TARGETS DorvanTypingOverlay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/overlay/dorvan-typing-overlay.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/protocol/messages.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${DTM_PACKAGE_NAME}/protocol)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${DTM_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${DTM_DOC_DIR}/docs)
foreach(license_name LICENSE LICENSE.txt LICENSE.md COPYING)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${license_name})
        install(FILES ${PROJECT_SOURCE_DIR}/${license_name} DESTINATION ${DTM_DOC_DIR})
    endif()
endforeach()

set(CPACK_PACKAGE_NAME ${DTM_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "DorvanTypingMonitor")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Typing monitor for overlay hosts: caret, layout captions and held keys as JSON lines")
set(CPACK_PACKAGE_DESCRIPTION
    "DorvanTypingMonitor watches keyboard and pointer input (listen-only), decides whether the\n\
user is typing into a text field, finds the caret through the accessibility interface,\n\
describes the active keyboard layout and publishes it all as JSON lines for a host\n\
application. DorvanTypingOverlay is a reference host that draws the current layout's\n\
keyboard beside the caret on X11 desktops.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "DorvanTypingMonitor developers")
# Library dependencies come from the executables themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not a library but a service on the desktop: the accessibility bus (carets and fields) and the
# XKB data (layout captions).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "at-spi2-core, xkb-data")
include(CPack)
