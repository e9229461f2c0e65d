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
  find_program(MSIINFO msiinfo REQUIRED)
  find_program(PYTHON3 python3 REQUIRED)
  set(generated ${out}/msi-generated)
  file(MAKE_DIRECTORY ${generated})

  # The COM server's registry values: what each DLL registers for hosts of its bitness, and
  # the names both bitnesses share, and the ProgIDs again for the 64-bit view under wine.
  foreach(item IN ITEMS "server-win64;rs64;server;win64;dll_x64" "server-win32;rs32;server;win32;dll_x86"
                        "names;rn;names;DIR_X86" "progids-x64;rp64;progids")
    list(POP_FRONT item name)
    execute_process(
      COMMAND ${PYTHON3} ${source}/packaging/windows/com_registry.py
              ${source}/component/com/classes.h ${source}/component/com/md5digest.idl ${item}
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
    # Each component's GUID from what it is: its bitness, its folder as Windows Installer
    # resolves it, and what it holds. Rebuilds keep them; a component that is the same in two
    # packages (the 32-bit server and names in x64 and x86) has the same GUID in both, and
    # components that differ differ in GUID.
    set(programs "[LocalAppDataFolder]Programs")
    if(scope STREQUAL user)
      set(dir_x64 "${programs}\\md5digest")
      set(dir_x86 "${programs}\\md5digest (x86)")
    else()
      set(dir_x64 "[ProgramFiles64Folder]md5digest")
      set(dir_x86 "[ProgramFilesFolder]md5digest")
    endif()
    set(path_bitness 32-bit)
    if(arch STREQUAL x64)
      set(path_bitness 64-bit)
    endif()
    set(guids)
    foreach(component IN ITEMS
        "C_SERVER_X64|64-bit|${dir_x64}|md5digest-component.dll|the server's registration"
        "C_TOOL_X64|64-bit|${dir_x64}|md5digest.exe"
        "C_NAMES_X64|64-bit|${dir_x64}|registry|the ProgIDs"
        "C_SERVER_X86|32-bit|${dir_x86}|md5digest-component.dll|the server's registration"
        "C_TOOL_X86|32-bit|${dir_x86}|md5digest.exe"
        "C_NAMES|32-bit|${dir_x86}|registry|the ProgIDs and the type library's name"
        "C_PATH|${path_bitness}|${dir_${arch}}|the PATH entry"
        "C_PROGRAMS|32-bit|${programs}|the folder")
      string(FIND "${component}" "|" bar)
      string(SUBSTRING "${component}" 0 ${bar} id)
      math(EXPR bar "${bar} + 1")
      string(SUBSTRING "${component}" ${bar} -1 what)
      string(UUID guid NAMESPACE 0E4AF3B5-5B4C-4C39-9E4A-6E0D2C5A8F31 NAME "${what}" TYPE SHA1
             UPPER)
      list(APPEND guids -D G_${id}=${guid})
    endforeach()
    set(msi ${out}/md5digest-${version}-${package}.msi)
    file(REMOVE ${msi})
    # wixl takes Source paths relative to the folder it runs in.
    execute_process(
      COMMAND ${WIXL} -a ${arch} -D Version=${version} -D Arch=${arch} -D Scope=${scope} ${guids}
              -I ${generated} -o ${msi} ${source}/packaging/windows/md5digest.wxs
      WORKING_DIRECTORY ${stage} RESULT_VARIABLE result)
    if(result)
      message(FATAL_ERROR "wixl failed (${result}) for ${package}")
    endif()
    # The UpgradeCode of the Upgrade row wixl wrote for MajorUpgrade, which is made anew below.
    execute_process(COMMAND ${MSIINFO} export ${msi} Upgrade OUTPUT_VARIABLE upgrade
                    RESULT_VARIABLE result)
    if(result OR NOT upgrade MATCHES "\n({[-0-9A-F]+})\t\t${version}\t\t1\t\tWIX_UPGRADE_DETECTED")
      message(FATAL_ERROR "no Upgrade row up to ${version} in ${msi}: ${upgrade}")
    endif()
    set(upgrade_code ${CMAKE_MATCH_1})
    # Then, by msibuild: the PATH entry: set at install ('='), removed at uninstall ('-'),
    # appended ([~];), for the component of feature PathEntry. wixl writes no Environment table
    # or its actions.
    # The Upgrade row that finds the products this one replaces: up to this version inclusive
    # (msidbUpgradeAttributesVersionMaxInclusive, 512, beside MigrateFeatures, 1), so that a
    # rebuild of the same version replaces the one installed instead of installing beside it.
    # Attributes is in the table's key, so the row is made anew.
    # The 64-bit view's copy of the ProgIDs only under wine (md5digest.wxs): wixl writes no
    # component conditions.
    # And Root="HKMU" as the Registry table has it, -1 (HKLM for every user, HKCU for one):
    # wixl 0.101 writes 4, which Windows Installer does not know.
    execute_process(
      COMMAND ${MSIBUILD} ${msi}
        -q "UPDATE `Registry` SET `Root` = -1 WHERE `Root` = 4"
        -q "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'"
        -q "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('${upgrade_code}', '${version}', 513, 'WIX_UPGRADE_DETECTED')"
        -q "UPDATE `Component` SET `Condition` = 'WINE_REGISTRY_VIEWS' WHERE `Component` = 'C_NAMES_X64'"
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
