# Run by CPack after it has built the Debian packages (CPACK_POST_BUILD_SCRIPTS): takes out the
# postinst and postrm it writes to run ldconfig in a package with a shared library. The
# package's ldconfig trigger already has dpkg run it; and with a postrm a removed package stays
# in dpkg's database (state config-files) until it is purged.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(changed OFF)
  foreach(script postinst postrm)
    set(path ${tree}/DEBIAN/${script})
    if(NOT EXISTS ${path})
      continue()
    endif()
    file(READ ${path} text)
    # CPack's script: a shebang, set -e, and ldconfig run for one action. Anything else is
    # someone's own script, which stays.
    string(REGEX REPLACE "#![^\n]*\n|set -e\n|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then\n|fi\n|[ \t]*ldconfig\n|[ \t\n]" ""
           rest "${text}")
    if(rest STREQUAL "")
      file(REMOVE ${path})
      set(changed ON)
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${tree} ${deb}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
