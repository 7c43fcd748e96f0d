# Run at install time (install(CODE) in src/host): makes the manual page from
# wexpost.1.in with the paths of the installation being made
# (installed_layout.cmake), compressed as wexpost.1.gz.
#
# In: CMAKE_INSTALL_PREFIX (set by the install), WEXPOST_MANUAL_IN,
# WEXPOST_MANUAL_OUT, WEXPOST_SYSCONFDIR, WEXPOST_LIBDIR, WEXPOST_DOCDIR.
include("${CMAKE_CURRENT_LIST_DIR}/installed_layout.cmake")
set(WEXPOST_PLUGIN_FILE "${WEXPOST_PREFIX}/${WEXPOST_LIBDIR}/wexpost/wexp32.so")
set(WEXPOST_EXAMPLES_DIR "${WEXPOST_PREFIX}/${WEXPOST_DOCDIR}/examples")
configure_file("${WEXPOST_MANUAL_IN}" "${WEXPOST_MANUAL_OUT}" @ONLY)
wexpost_gzip("${WEXPOST_MANUAL_OUT}" "${WEXPOST_MANUAL_OUT}.gz")
