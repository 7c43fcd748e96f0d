# Run at install time: where the installation being made keeps its
# configuration, by the same rule as the program's defaultConfigPath():
# PREFIX/etc, or /etc for the prefix /usr, unless the configuration directory
# was configured as an absolute path.
#
# In: CMAKE_INSTALL_PREFIX (set by the install), WEXPOST_SYSCONFDIR.
# Out: WEXPOST_PREFIX (without a trailing /), WEXPOST_CONFIG_FILE,
# WEXPOST_CONFIG_DIR.
set(WEXPOST_PREFIX "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" WEXPOST_PREFIX "${WEXPOST_PREFIX}")
if(IS_ABSOLUTE "${WEXPOST_SYSCONFDIR}")
  set(WEXPOST_CONFIG_FILE "${WEXPOST_SYSCONFDIR}/wexpost.conf")
elseif(WEXPOST_PREFIX STREQUAL "/usr")
  set(WEXPOST_CONFIG_FILE "/etc/wexpost.conf")
else()
  set(WEXPOST_CONFIG_FILE "${WEXPOST_PREFIX}/${WEXPOST_SYSCONFDIR}/wexpost.conf")
endif()
get_filename_component(WEXPOST_CONFIG_DIR "${WEXPOST_CONFIG_FILE}" DIRECTORY)

# A file compressed as Debian keeps documentation: gzip -9n, no name or time
# stamp in it, so that the same input gives the same bytes.
function(wexpost_gzip input output)
  find_program(WEXPOST_GZIP gzip REQUIRED)
  execute_process(COMMAND "${WEXPOST_GZIP}" -9nc "${input}" OUTPUT_FILE "${output}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${input}: ${failed}")
  endif()
endfunction()
