# The Debian package: bash scripts/package.sh, which builds a tree of its
# own with Debian's compiler flags (dpkg-buildflags) and runs
# cpack -G DEB --config BUILD/CPackConfig.cmake. Installed under /usr (the
# program then reads /etc/wexpost.conf), binaries stripped, its library
# dependencies found by dpkg-shlibdeps (Debian: dpkg-dev, file). The system
# files (configuration, systemd units, log rotation, copyright, changelog)
# come from system_files.cmake; the maintainer scripts and the copyright
# file lie in packaging/debian.
set(CPACK_PACKAGE_NAME wexpost)
set(CPACK_PACKAGE_VERSION ${WEXPOST_VERSION})
# Every value reaches CPackConfig.cmake escaped, quotes in the description
# included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_CONTACT "WexPost developers <dev@wexpost.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file server by mail for a FidoNet system")
# The long description, below the summary that CPack puts in front; one
# string (a list would be joined by semicolons), its lines indented by CPack.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "WexPost answers netmail to \"wexpost\" with the files asked for: as file\n"
  "attaches to FidoNet nodes and points, as uuencoded parts to requesters\n"
  "behind an Internet gateway. The wexpost program runs it on a netmail\n"
  "area between the toss and the scan of a tosser such as crashmail; a\n"
  "systemd timer (shipped disabled) runs that mail cycle every 10 minutes.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "crashmail")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binkd, logrotate, uudeview")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

# The files under /etc are the sysop's once installed: dpkg keeps their
# changes on upgrades and removes them only on purge.
set(wexpost_conffiles
  /etc/wexpost.conf /etc/wexpost/wexpost.prm /etc/wexpost/wexpost.hlp /etc/wexpost/areas.txt
  /etc/logrotate.d/wexpost)
list(JOIN wexpost_conffiles "\n" wexpost_conffiles)
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "${wexpost_conffiles}\n")
# The maintainer scripts replace those CPack would write (which would call
# ldconfig, needless for a plug-in that nothing links against).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm
  ${PROJECT_BINARY_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
