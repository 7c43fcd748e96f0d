# Run at install time (install(CODE) in src/host): makes the manual page from
# wexpost.1.in with the paths of the installation being made, by the same
# rule as the program's defaultConfigPath(): the configuration directory is
# PREFIX/etc, or /etc for the prefix /usr, unless configured as an absolute
# path.
#
# In: CMAKE_INSTALL_PREFIX (set by the install), WEXPOST_MANUAL_IN,
# WEXPOST_MANUAL_OUT, WEXPOST_SYSCONFDIR, WEXPOST_LIBDIR, WEXPOST_DOCDIR.
set(prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" prefix "${prefix}")
if(IS_ABSOLUTE "${WEXPOST_SYSCONFDIR}")
  set(WEXPOST_CONFIG_FILE "${WEXPOST_SYSCONFDIR}/wexpost.conf")
elseif(prefix STREQUAL "/usr")
  set(WEXPOST_CONFIG_FILE "/etc/wexpost.conf")
else()
  set(WEXPOST_CONFIG_FILE "${prefix}/${WEXPOST_SYSCONFDIR}/wexpost.conf")
endif()
get_filename_component(WEXPOST_CONFIG_DIR "${WEXPOST_CONFIG_FILE}" DIRECTORY)
set(WEXPOST_PLUGIN_FILE "${prefix}/${WEXPOST_LIBDIR}/wexpost/wexp32.so")
set(WEXPOST_EXAMPLES_DIR "${prefix}/${WEXPOST_DOCDIR}/examples")
configure_file("${WEXPOST_MANUAL_IN}" "${WEXPOST_MANUAL_OUT}" @ONLY)
