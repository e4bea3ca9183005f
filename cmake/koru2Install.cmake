# What `cmake --install` lays out and what `cpack -G DEB` packs, in three components:
#   koru2      bin/koru2, the shared library, the demo's logos, the man page, bash completion
#   koru2-gui  bin/koru2-gui, the windowed front (the only part that needs gtkmm)
#   dev        the public headers, the CMake package and the pkg-config file (libkoru2-dev)
include(CMakePackageConfigHelpers)

set(KORU2_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/koru2)

install(TARGETS koru2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT koru2)
if(TARGET koru2-gui)
  install(TARGETS koru2-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT koru2-gui)
endif()
install(TARGETS koru2_shared EXPORT koru2Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT koru2 NAMELINK_COMPONENT dev)
install(FILES ${demo_logos} DESTINATION ${CMAKE_INSTALL_DATADIR}/koru2 COMPONENT koru2)

# The public headers: include/koru2/ and the generated version header, included as <koru2/...>
# with the include folder alone on the path. They declare only what libkoru2.so exports.
install(DIRECTORY include/koru2 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
  FILES_MATCHING PATTERN "*.h" PATTERN "*.inc")
install(FILES ${PROJECT_BINARY_DIR}/include/koru2/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/koru2 COMPONENT dev)

install(EXPORT koru2Targets NAMESPACE koru2:: DESTINATION ${KORU2_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/koru2Config.cmake.in ${PROJECT_BINARY_DIR}/koru2Config.cmake
  INSTALL_DESTINATION ${KORU2_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/koru2ConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)  # before 1.0 a minor version may change the host interface
install(FILES ${PROJECT_BINARY_DIR}/koru2Config.cmake ${PROJECT_BINARY_DIR}/koru2ConfigVersion.cmake
  DESTINATION ${KORU2_CMAKE_DIR} COMPONENT dev)

# pkg-config: paths relative to the file's own place, so that a moved prefix still works.
file(RELATIVE_PATH KORU2_PC_PREFIX_FROM_PC /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KORU2_PC_PREFIX_FROM_PC "${KORU2_PC_PREFIX_FROM_PC}")
configure_file(cmake/koru2.pc.in ${PROJECT_BINARY_DIR}/koru2.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/koru2.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The man page and the bash completion, written from the program's own help when it is built.
set(koru2_man ${PROJECT_BINARY_DIR}/man/koru2.1)
set(koru2_completion ${PROJECT_BINARY_DIR}/completion/koru2)
add_custom_command(OUTPUT ${koru2_man} ${koru2_completion}
  COMMAND ${CMAKE_COMMAND} -DKORU2=$<TARGET_FILE:koru2> -DMAN=${koru2_man} -DCOMPLETION=${koru2_completion}
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/koru2HelpPages.cmake
  DEPENDS koru2 ${PROJECT_SOURCE_DIR}/cmake/koru2HelpPages.cmake
  COMMENT "Writing the man page and the bash completion from koru2 --help")
add_custom_target(koru2_help_pages ALL DEPENDS ${koru2_man} ${koru2_completion})
install(FILES ${koru2_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT koru2)
install(FILES ${koru2_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  COMPONENT koru2)
install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT koru2)

# Debian packages: koru2, koru2-gui, libkoru2-dev.
set(CPACK_PACKAGE_NAME koru2)
set(CPACK_PACKAGE_VENDOR "koru2")
set(CPACK_PACKAGE_CONTACT "koru2 maintainers <koru2@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vacation letters of a payroll selection")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL koru2 dev)
if(TARGET koru2-gui)
  list(APPEND CPACK_COMPONENTS_ALL koru2-gui)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # runtime dependencies from the linked libraries
set(CPACK_DEBIAN_KORU2_PACKAGE_NAME koru2)
set(CPACK_DEBIAN_KORU2_DESCRIPTION
  "Vacation letters of a payroll selection\n The command line koru2: letters from an SQLite or PostgreSQL payroll database to PDF,\n PostScript, a printer or exported page pictures, and the shared library libkoru2.")
# "Arial" resolves to the metric-compatible Liberation Sans only when it is installed.
set(CPACK_DEBIAN_KORU2_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_KORU2-GUI_PACKAGE_NAME koru2-gui)
set(CPACK_DEBIAN_KORU2-GUI_PACKAGE_DEPENDS "koru2 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_KORU2-GUI_DESCRIPTION
  "Vacation letters of a payroll selection: the windowed front\n koru2-gui, which koru2 run --gui starts: the device dialog, progress window, message\n boxes and the print preview.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkoru2-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "koru2 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "Vacation letters of a payroll selection: development files\n The headers of the host interface, the CMake package koru2::koru2 and koru2.pc.")
set(CPACK_DEBIAN_PACKAGE_DEBUG OFF)
include(CPack)
cpack_add_component(koru2 DISPLAY_NAME "koru2" REQUIRED)
if(TARGET koru2-gui)
  cpack_add_component(koru2-gui DISPLAY_NAME "koru2-gui" DEPENDS koru2)
endif()
cpack_add_component(dev DISPLAY_NAME "libkoru2-dev" DEPENDS koru2)
