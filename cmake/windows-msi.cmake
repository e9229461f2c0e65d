# The Windows Installer packages, built with wixl and msibuild (Debian packages wixl and
# msitools) from packaging/windows/md5digest.wxs and the bundle's stage folder:
#   md5digest-<version>-x64.msi       64-bit Windows, for every user (administrator)
#   md5digest-<version>-x86.msi       32-bit Windows, for every user
#   md5digest-<version>-x64-user.msi  64-bit Windows, for the current user (no administrator)
#   md5digest-<version>-x86-user.msi  32-bit Windows, for the current user
# cmake/windows-bundle.cmake runs it; on its own:
#   cmake -DSTAGE=DIR -DVERSION=X.Y.Z -DOUT=DIR [-DPACKAGES="x64;x64-user"] -P cmake/windows-msi.cmake
# STAGE holds x64/ and x86/ with md5digest-component.dll and md5digest.exe.
cmake_minimum_required(VERSION 3.20)

function(md5digest_msi stage version out packages)
  get_filename_component(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
  find_program(WIXL wixl REQUIRED)
  find_program(MSIBUILD msibuild REQUIRED)
  find_program(PYTHON3 python3 REQUIRED)
  set(generated ${out}/msi-generated)
  file(MAKE_DIRECTORY ${generated})

  # The COM server's registry values for each bitness, from the class table DllRegisterServer
  # writes from.
  # (registry-wow64.wxi: the 32-bit DLL beside the 64-bit one, whose ProgIDs both share.)
  foreach(item IN ITEMS "win64;win64;dll_x64;DIR_X64" "win32;win32;dll_x86;DIR_X86"
                        "wow64;win32;dll_x86;DIR_X86;--beside-64-bit")
    list(POP_FRONT item name platform file_id folder_id)
    execute_process(
      COMMAND ${PYTHON3} ${source}/packaging/windows/com_registry.py
              ${source}/component/com/classes.h ${source}/component/com/md5digest.idl
              ${platform} ${file_id} ${folder_id} ${item}
      OUTPUT_FILE ${generated}/registry-${name}.wxi RESULT_VARIABLE result)
    if(result)
      message(FATAL_ERROR "com_registry.py failed (${result})")
    endif()
  endforeach()

  foreach(package IN LISTS packages)
    if(NOT package MATCHES "^(x64|x86)(-user)?$")
      message(FATAL_ERROR "no package ${package}: x64, x86, x64-user or x86-user")
    endif()
    set(arch ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_2)
      set(scope user)
      set(path_name "=-PATH")  # HKCU\Environment
    else()
      set(scope machine)
      set(path_name "=-*PATH")  # the system's
    endif()
    string(TOUPPER ${arch} folder)
    set(msi ${out}/md5digest-${version}-${package}.msi)
    file(REMOVE ${msi})
    # wixl takes Source paths relative to the folder it runs in.
    execute_process(
      COMMAND ${WIXL} -a ${arch} -D Version=${version} -D Arch=${arch} -D Scope=${scope}
              -I ${generated} -o ${msi} ${source}/packaging/windows/md5digest.wxs
      WORKING_DIRECTORY ${stage} RESULT_VARIABLE result)
    if(result)
      message(FATAL_ERROR "wixl failed (${result}) for ${package}")
    endif()
    # The PATH entry: set at install ('='), removed at uninstall ('-'), appended ([~];), for
    # the component of feature PathEntry. wixl writes no Environment table or its actions.
    # And Root="HKMU" as the Registry table has it, -1 (HKLM for every user, HKCU for one):
    # wixl 0.101 writes 4, which Windows Installer does not know.
    execute_process(
      COMMAND ${MSIBUILD} ${msi}
        -q "UPDATE `Registry` SET `Root` = -1 WHERE `Root` = 4"
        -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
        -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PathEntry', '${path_name}', '[~];[DIR_${folder}]', 'C_PATH')"
        -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
        -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
      RESULT_VARIABLE result)
    if(result)
      message(FATAL_ERROR "msibuild failed (${result}) for ${package}")
    endif()
    file(SIZE ${msi} size)
    message(STATUS "wrote ${msi} (${size} bytes)")
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT STAGE OR NOT VERSION OR NOT OUT)
    message(FATAL_ERROR "usage: cmake -DSTAGE=DIR -DVERSION=X.Y.Z -DOUT=DIR [-DPACKAGES=...] -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  if(NOT PACKAGES)
    set(PACKAGES x64 x86 x64-user x86-user)
  endif()
  md5digest_msi(${STAGE} ${VERSION} ${OUT} "${PACKAGES}")
endif()
