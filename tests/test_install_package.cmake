# Builds the Debian package from the build folder into WORK_DIR and checks what
# a teacher's machine would get: the file list and the control fields.
#   cmake -D CPACK=... -D BUILD_DIR=... -D WORK_DIR=... -D APP_ID=... -D VERSION=...
#         -D ICON_SIZES=16,32,... -P test_install_package.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}")
endif()

execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(deb ${WORK_DIR}/kalvora_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
  message(FATAL_ERROR "no package named kalvora_${VERSION}_${arch}.deb:\n${out}")
endif()

# Files: the program, the menu entry, the software centre's description, every
# icon size, Debian's documentation files, the manual page; nothing outside /usr.
execute_process(COMMAND dpkg-deb -c ${deb}
  RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed: ${err}")
endif()
set(expected
  ./usr/bin/kalvora
  ./usr/share/applications/${APP_ID}.desktop
  ./usr/share/metainfo/${APP_ID}.metainfo.xml
  ./usr/share/doc/kalvora/copyright
  ./usr/share/doc/kalvora/changelog.gz
  ./usr/share/man/man1/kalvora.1.gz
  ./usr/share/man/de/man1/kalvora.1.gz)
string(REPLACE "," ";" ICON_SIZES "${ICON_SIZES}")
foreach(size IN LISTS ICON_SIZES)
  list(APPEND expected ./usr/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
endforeach()
string(STRIP "${listing}" listing)
string(REPLACE "\n" ";" lines "${listing}")
set(paths)
foreach(line IN LISTS lines)
  # permissions owner size date time path
  string(REGEX REPLACE "^[^ ]+ +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +" "" path "${line}")
  list(APPEND paths "${path}")
  if(NOT path MATCHES "^\\./(usr/.*)?$")
    message(FATAL_ERROR "file outside /usr in the package: ${line}")
  endif()
  if(path STREQUAL "./usr/bin/kalvora" AND NOT line MATCHES "^-rwxr-xr-x root/root ")
    message(FATAL_ERROR "program not executable by everyone or not owned by root: ${line}")
  endif()
endforeach()
foreach(file IN LISTS expected)
  if(NOT file IN_LIST paths)
    message(FATAL_ERROR "missing from the package: ${file}\n${listing}")
  endif()
endforeach()

# Control fields: dependencies found by dpkg-shlibdeps, not written by hand
# (a library appears once the program calls into it; printing brings
# libqt6printsupport6).
execute_process(COMMAND dpkg-deb -f ${deb} Version Maintainer Section Priority Depends Description
  OUTPUT_VARIABLE control)
foreach(field Maintainer Section Priority Description)
  if(NOT control MATCHES "(^|\n)${field}: [^\n]+")
    message(FATAL_ERROR "control field ${field} missing:\n${control}")
  endif()
endforeach()
if(NOT control MATCHES "(^|\n)Version: ${VERSION}\n")
  message(FATAL_ERROR "wrong version:\n${control}")
endif()
foreach(library libqt6widgets6 libqt6printsupport6 libqt6network6 libsqlite3-0 libzip4 libhpdf libical3)
  if(NOT control MATCHES "Depends:[^\n]*${library}")
    message(FATAL_ERROR "no dependency on ${library}:\n${control}")
  endif()
endforeach()

