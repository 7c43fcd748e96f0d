# Run at install time (install(CODE) of system_files.cmake): places the
# system files of the installation being made.
#
# - The configuration and the robot's files beside it, from the examples:
#   always into a package's staging tree (DESTDIR; dpkg keeps the sysop's
#   changes as configuration files), and into a live system only where no
#   such file is yet: an installation never overwrites the sysop's.
# - The systemd service and timer under PREFIX/lib/systemd/system, the
#   service starting this installation's program.
# - Log rotation in /etc/logrotate.d for the prefix /usr only: logrotate
#   reads no other directory.
# - The copyright file and the changelog (compressed) among the documents.
#
# In: CMAKE_INSTALL_PREFIX (set by the install), WEXPOST_SOURCE_DIR,
# WEXPOST_STAGING_DIR (for files made here), WEXPOST_SYSCONFDIR,
# WEXPOST_BINDIR, WEXPOST_DOCDIR, WEXPOST_VERSION.
include("${CMAKE_CURRENT_LIST_DIR}/installed_layout.cmake")
set(examples "${WEXPOST_SOURCE_DIR}/examples/sysop")
set(packaging "${WEXPOST_SOURCE_DIR}/packaging")
file(MAKE_DIRECTORY "${WEXPOST_STAGING_DIR}")

function(install_configuration source directory)
  get_filename_component(name "${source}" NAME)
  if(NOT "$ENV{DESTDIR}" STREQUAL "" OR NOT EXISTS "${directory}/${name}")
    file(INSTALL DESTINATION "${directory}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE
         GROUP_READ WORLD_READ FILES "${source}")
  else()
    message(STATUS "Kept: ${directory}/${name} (the sysop's)")
  endif()
endfunction()

install_configuration("${examples}/wexpost.conf" "${WEXPOST_CONFIG_DIR}")
foreach(name wexpost.prm wexpost.hlp areas.txt)
  install_configuration("${examples}/${name}" "${WEXPOST_CONFIG_DIR}/wexpost")
endforeach()

set(WEXPOST_PROGRAM "${WEXPOST_PREFIX}/${WEXPOST_BINDIR}/wexpost")
configure_file("${packaging}/wexpost.service.in" "${WEXPOST_STAGING_DIR}/wexpost.service" @ONLY)
file(INSTALL DESTINATION "${WEXPOST_PREFIX}/lib/systemd/system" TYPE FILE
     FILES "${WEXPOST_STAGING_DIR}/wexpost.service" "${packaging}/wexpost.timer")

if(WEXPOST_PREFIX STREQUAL "/usr")
  configure_file("${packaging}/wexpost.logrotate" "${WEXPOST_STAGING_DIR}/logrotate/wexpost" COPYONLY)
  install_configuration("${WEXPOST_STAGING_DIR}/logrotate/wexpost" "/etc/logrotate.d")
endif()

configure_file("${packaging}/debian/changelog.in" "${WEXPOST_STAGING_DIR}/changelog" @ONLY)
wexpost_gzip("${WEXPOST_STAGING_DIR}/changelog" "${WEXPOST_STAGING_DIR}/changelog.gz")
file(INSTALL DESTINATION "${WEXPOST_PREFIX}/${WEXPOST_DOCDIR}" TYPE FILE
     FILES "${packaging}/debian/copyright" "${WEXPOST_STAGING_DIR}/changelog.gz")
