# What an installation needs besides the programs to run on a node: the
# configuration (the examples in place, for the sysop to change), the
# systemd service and timer of the mail cycle, log rotation, and the
# package's copyright and changelog. Where they go depends on the prefix of
# the installation, known for certain only when installing, so one script
# (installed_system_files.cmake) places them then.
install(CODE "
  set(WEXPOST_SOURCE_DIR [[${PROJECT_SOURCE_DIR}]])
  set(WEXPOST_STAGING_DIR [[${PROJECT_BINARY_DIR}/system_files]])
  set(WEXPOST_SYSCONFDIR [[${CMAKE_INSTALL_SYSCONFDIR}]])
  set(WEXPOST_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
  set(WEXPOST_DOCDIR [[${CMAKE_INSTALL_DATAROOTDIR}/doc/wexpost]])
  set(WEXPOST_VERSION [[${WEXPOST_VERSION}]])
  include([[${PROJECT_SOURCE_DIR}/cmake/installed_system_files.cmake]])
")
