# Rewrites the import library of the 32-bit DLL so that recompiled callers link: they refer to
# the stdcall names (md5digest_create@4), which --kill-at took out of the DLL's exports and of
# the import library ld writes. dlltool -k keeps them as the symbols to link against while
# importing by the plain names.
# Usage: cmake -DDEF=<ld's --output-def> -DDLL=<name> -DDLLTOOL=<dlltool> -DOUTPUT=<library>
#        -P stdcall-import-library.cmake
file(STRINGS ${DEF} lines)
set(decorated "EXPORTS\n")
foreach(line IN LISTS lines)
  # ld writes "name = name@N @ordinal" for each stdcall function, "name @ordinal" otherwise.
  if(line MATCHES "^[ \t]*([A-Za-z0-9_]+)[ \t]*=[ \t]*([A-Za-z0-9_]+@[0-9]+)")
    string(APPEND decorated "    ${CMAKE_MATCH_2}\n")
  elseif(line MATCHES "^[ \t]*([A-Za-z0-9_]+)[ \t]+@")
    string(APPEND decorated "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
get_filename_component(directory ${OUTPUT} DIRECTORY)
set(decorated_def ${directory}/md5digest-component-stdcall.def)
file(WRITE ${decorated_def} ${decorated})
execute_process(COMMAND ${DLLTOOL} -k -d ${decorated_def} -D ${DLL} -l ${OUTPUT}
                RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "dlltool failed: ${result}")
endif()
