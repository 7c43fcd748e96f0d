# The Debian package: cpack -G DEB --config BUILD/CPackConfig.cmake. Installed
# under /usr (the program then reads /etc/wexpost.conf), binaries stripped,
# its library dependencies found by dpkg-shlibdeps (Debian: dpkg-dev, file).
set(CPACK_PACKAGE_NAME wexpost)
set(CPACK_PACKAGE_VERSION ${WEXPOST_VERSION})
set(CPACK_PACKAGE_CONTACT "WexPost maintainers <wexpost-adm@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file server by mail for a FidoNet system")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "file server by mail for a FidoNet system\n"
    " WexPost answers netmail to \"wexpost\" with the files asked for: as file\n"
    " attaches to FidoNet nodes and points, as uuencoded parts to requesters\n"
    " behind an Internet gateway. The wexpost program runs it beside a tosser\n"
    " such as crashmail. Examples are in /usr/share/doc/wexpost/examples.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "crashmail, uudeview")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
