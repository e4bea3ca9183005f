# Debian packages (`cpack -G DEB` in a build folder), one a component:
#   koru2         the command line, its man page, completion, demo logos and messages
#   koru2-gui     the windowed front that `koru2 run --gui` starts (the only one needing gtkmm)
#   libkoru2-N    the shared library, N its SONAME's major number, with its shlibs file and the
#                 ldconfig trigger
#   libkoru2-dev  the public headers, the CMake package, the pkg-config file and libkoru2.so
# Each package holds its Debian copyright file and changelog in /usr/share/doc/PACKAGE. The
# packages install into the prefix the build was configured with (the presets say /usr): the
# program looks for its data there when it cannot read its own path.

set(KORU2_MAINTAINER "koru2 maintainers <maintainers@koru2.invalid>" CACHE STRING
  "The Maintainer of the Debian packages, as 'Name <address>'")
set(KORU2_DEBIAN_REVISION 1 CACHE STRING "The Debian revision of the packages (the N of X.Y.Z-N)")
# The date of this release, for the Debian changelog (RFC 5322 form, as dpkg wants it).
set(KORU2_RELEASE_DATE "Fri, 25 Dec 2026 00:00:00 +0000")
set(KORU2_DEBIAN_VERSION ${PROJECT_VERSION}-${KORU2_DEBIAN_REVISION})
set(koru2_library_package libkoru2-${PROJECT_VERSION_MAJOR})

# The Debian files of every package: copyright, changelog.Debian.gz (gzip -n: no time stamp, so
# the same release gives the same bytes). They go into packages only, not into `cmake --install`.
set(koru2_debian ${PROJECT_BINARY_DIR}/debian)
configure_file(cmake/debian/changelog.in ${koru2_debian}/changelog.Debian @ONLY)
configure_file(cmake/debian/shlibs.in ${koru2_debian}/shlibs @ONLY)
configure_file(cmake/debian/triggers ${koru2_debian}/triggers COPYONLY)
add_custom_command(OUTPUT ${koru2_debian}/changelog.Debian.gz
  COMMAND ${KORU2_GZIP} -9nfk ${koru2_debian}/changelog.Debian
  DEPENDS ${koru2_debian}/changelog.Debian)
add_custom_command(OUTPUT ${koru2_debian}/changelog.gz
  COMMAND ${KORU2_GZIP} -9nc ${PROJECT_SOURCE_DIR}/CHANGELOG.md > ${koru2_debian}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
add_custom_target(koru2_debian_changelog ALL DEPENDS ${koru2_debian}/changelog.Debian.gz ${koru2_debian}/changelog.gz)
install(FILES ${koru2_debian}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT koru2 EXCLUDE_FROM_ALL)
foreach(component_and_package IN ITEMS koru2:koru2 koru2-gui:koru2-gui lib:${koru2_library_package} dev:libkoru2-dev)
  string(REPLACE ":" ";" pair ${component_and_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  if(component STREQUAL "koru2-gui" AND NOT TARGET koru2-gui)
    continue()
  endif()
  install(FILES cmake/debian/copyright ${koru2_debian}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_PACKAGE_NAME koru2)
set(CPACK_PACKAGE_VENDOR "koru2")
set(CPACK_PACKAGE_CONTACT "${KORU2_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL koru2 lib dev)
if(TARGET koru2-gui)
  list(APPEND CPACK_COMPONENTS_ALL koru2-gui)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORU2_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KORU2_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # runtime dependencies from the linked libraries
# Read by cpack: each package's first description line is its own synopsis, and the runtime
# library's dependencies.
configure_file(cmake/koru2CPackProject.cmake.in ${PROJECT_BINARY_DIR}/koru2CPackProject.cmake.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/koru2CPackProject.cmake INPUT ${PROJECT_BINARY_DIR}/koru2CPackProject.cmake.in)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/koru2CPackProject.cmake)

set(CPACK_DEBIAN_KORU2_PACKAGE_NAME koru2)
set(CPACK_DEBIAN_KORU2_DESCRIPTION "vacation letters of a payroll selection
The command line koru2 prints one vacation letter for every employee of a
payroll selection with a qualifying vacation record, from an SQLite file or a
PostgreSQL server, to PDF, PostScript, a printer or exported page pictures.")
# "Arial" resolves to the metric-compatible Liberation Sans only when it is installed.
set(CPACK_DEBIAN_KORU2_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_KORU2_PACKAGE_SUGGESTS "koru2-gui, cups, postgresql-client")

set(CPACK_DEBIAN_KORU2-GUI_PACKAGE_NAME koru2-gui)
set(CPACK_DEBIAN_KORU2-GUI_PACKAGE_DEPENDS "koru2 (= ${KORU2_DEBIAN_VERSION})")
set(CPACK_DEBIAN_KORU2-GUI_DESCRIPTION "vacation letters of a payroll selection - windowed front
koru2-gui, which koru2 run --gui starts, shows the run in windows: the device
dialog, the progress window, the message boxes and the print preview.")

# The library's package lists its shlibs file and ldconfig trigger itself, and cpack's own
# shlibs and dependency scan stay off for it: with them cpack would call ldconfig from the
# maintainer scripts as well. Its dependencies come from dpkg-shlibdeps in the project file.
set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${koru2_library_package})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${koru2_debian}/shlibs ${koru2_debian}/triggers)
set(CPACK_DEBIAN_LIB_DESCRIPTION "vacation letters of a payroll selection - shared library
libkoru2 is the letter module: one call prints the vacation letters of the
payroll selection that a host application describes through its interface.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkoru2-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${koru2_library_package} (= ${KORU2_DEBIAN_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "vacation letters of a payroll selection - development files
The headers of libkoru2's host interface, the CMake package koru2::koru2 and
the pkg-config file koru2.pc.")
set(CPACK_DEBIAN_PACKAGE_DEBUG OFF)
include(CPack)
cpack_add_component(koru2 DISPLAY_NAME "koru2" REQUIRED)
cpack_add_component(lib DISPLAY_NAME "${koru2_library_package}")
if(TARGET koru2-gui)
  cpack_add_component(koru2-gui DISPLAY_NAME "koru2-gui" DEPENDS koru2)
endif()
cpack_add_component(dev DISPLAY_NAME "libkoru2-dev" DEPENDS lib)
