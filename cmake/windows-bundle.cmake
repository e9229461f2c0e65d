# The Windows release: builds the 32-bit and 64-bit component and tool with mingw-w64 (Release)
# and packs them, stripped, with the type library, the headers, the examples and a README for
# Windows users into build-bundle/md5digest-<version>-windows.zip, and the same files into
# Windows Installer packages beside it (cmake/windows-msi.cmake):
#   cmake -P cmake/windows-bundle.cmake [-DJOBS=4]
# Needs what the win32 and win64 presets need (g++-mingw-w64-i686, g++-mingw-w64-x86-64,
# mingw-w64-tools, libwine-dev), and wixl, msitools and python3 for the packages; not wine,
# which only the tests use.
cmake_minimum_required(VERSION 3.20)

get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(out ${source}/build-bundle)
if(NOT JOBS)
  set(JOBS 4)
endif()

file(STRINGS ${source}/CMakeLists.txt project_line REGEX "^project\\(md5digest VERSION ")
if(NOT project_line MATCHES "VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "no version in ${source}/CMakeLists.txt")
endif()
set(version ${CMAKE_MATCH_1})
set(name md5digest-${version}-windows)
set(stage ${out}/stage/${name})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(result)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}")
  endif()
endfunction()

file(REMOVE_RECURSE ${out}/stage ${out}/${name}.zip)

# x86 and x64 as Windows names the two (Program Files (x86), the x64 architecture).
foreach(pair IN ITEMS "x86;i686" "x64;x86_64")
  list(GET pair 0 folder)
  list(GET pair 1 arch)
  set(build ${out}/${folder})
  message(STATUS "${folder}: building in ${build}")
  run(${CMAKE_COMMAND} -S ${source} -B ${build} --toolchain ${source}/cmake/mingw-w64-${arch}.cmake
      -DCMAKE_BUILD_TYPE=Release -DMD5DIGEST_BUILD_TESTS=OFF -DMD5DIGEST_BUILD_EXAMPLES=OFF
      -DMD5DIGEST_INSTALL=OFF)
  run(${CMAKE_COMMAND} --build ${build} --parallel ${JOBS}
      --target md5digest-component md5digest-cli)

  # Stripped of symbols: they make up half the size, and nothing on Windows reads them.
  load_cache(${build} READ_WITH_PREFIX build_ CMAKE_STRIP)
  set(component ${build}/component)
  file(MAKE_DIRECTORY ${stage}/${folder})
  run(${build_CMAKE_STRIP} --strip-all -o ${stage}/${folder}/md5digest-component.dll
      ${component}/md5digest-component.dll)
  run(${build_CMAKE_STRIP} --strip-all -o ${stage}/${folder}/md5digest.exe
      ${build}/tools/md5digest.exe)
  file(COPY ${component}/md5digest.component.manifest ${component}/libmd5digest-component.dll.a
       ${component}/md5digest-component.def DESTINATION ${stage}/${folder})
endforeach()

# The type library each DLL embeds, on its own for tools that import it; the 32-bit one, which
# every Windows reads. The generated headers are the same for both bitnesses.
set(generated ${out}/x86/component/com)
file(COPY ${generated}/md5digest.tlb DESTINATION ${stage})
file(COPY ${generated}/md5digest_com.h ${generated}/md5digest_com_i.c
     DESTINATION ${stage}/include)
file(COPY ${source}/component/include/md5digest/component.h
     DESTINATION ${stage}/include/md5digest)
# Text with Windows line ends: VBA's File > Import File misreads a module whose lines end in a
# bare LF, and Notepad before Windows 10 1809 shows such a file as one line.
file(GLOB examples ${source}/examples/windows/*)
foreach(example IN LISTS examples)
  get_filename_component(example_name ${example} NAME)
  file(READ ${example} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${stage}/examples/${example_name} "${text}")
endforeach()
set(MD5DIGEST_VERSION ${version})
configure_file(${source}/cmake/windows-bundle-README.md.in ${stage}/README.md @ONLY
               NEWLINE_STYLE CRLF)

run(${CMAKE_COMMAND} -E chdir ${out}/stage
    ${CMAKE_COMMAND} -E tar cf ${out}/${name}.zip --format=zip ${name})
message(STATUS "wrote ${out}/${name}.zip")

# The Windows Installer packages of the same files, beside the zip.
include(${CMAKE_CURRENT_LIST_DIR}/windows-msi.cmake)
md5digest_msi(${stage} ${version} ${out} "x64;x86;x64-user;x86-user")
