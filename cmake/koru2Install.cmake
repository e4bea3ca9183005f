# What `cmake --install` lays out and what `cpack -G DEB` packs, in four components:
#   koru2      bin/koru2 and its modules (lib/<arch>/koru2/), the demo's logos, the man page,
#              bash completion
#   koru2-gui  bin/koru2-gui, the windowed front (the only part that needs gtkmm)
#   lib        the shared library libkoru2.so.X.Y.Z and its SONAME link (libkoru2-X)
#   dev        the public headers, the CMake package, the pkg-config file and the libkoru2.so
#              link (libkoru2-dev)
include(CMakePackageConfigHelpers)

set(KORU2_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/koru2)

install(TARGETS koru2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT koru2)
# The program's modules (render, postgresql), loaded from beside it when first needed.
install(TARGETS koru2_render_module koru2_postgresql_module LIBRARY DESTINATION ${KORU2_MODULE_DIR} COMPONENT koru2)
if(TARGET koru2-gui)
  install(TARGETS koru2-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT koru2-gui)
endif()
install(TARGETS koru2_shared EXPORT koru2Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev)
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
          -DVERSION=${PROJECT_VERSION}
          -DDATADIR=${CMAKE_INSTALL_FULL_DATADIR} -P ${PROJECT_SOURCE_DIR}/cmake/koru2HelpPages.cmake
  DEPENDS koru2 ${PROJECT_SOURCE_DIR}/cmake/koru2HelpPages.cmake
  COMMENT "Writing the man page and the bash completion from koru2 --help")
# Installed compressed (gzip -n: no time stamp); koru2-gui's page is a link to koru2's, which
# documents `koru2 run --gui`.
find_program(KORU2_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${koru2_man}.gz COMMAND ${KORU2_GZIP} -9nfk ${koru2_man} DEPENDS ${koru2_man})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
file(CREATE_LINK koru2.1.gz ${PROJECT_BINARY_DIR}/man/koru2-gui.1.gz SYMBOLIC)
add_custom_target(koru2_help_pages ALL DEPENDS ${koru2_man}.gz ${koru2_completion})
install(FILES ${koru2_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT koru2)
if(TARGET koru2-gui)
  install(FILES ${PROJECT_BINARY_DIR}/man/koru2-gui.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT koru2-gui)
endif()
install(FILES ${koru2_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  COMPONENT koru2)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT koru2)
# The license and the changes as they are, for `cmake --install`; the packages carry them as
# Debian wants them instead: the copyright file and changelog.gz (koru2Package.cmake).
install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT source-docs)

include(cmake/koru2Package.cmake)
