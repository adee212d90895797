# cmake -DBINARY_DIR=... -DPREFIX=... -DVERSION=... -DGUI=0|1 -DMANDIR=... -DDATADIR=...
#       [-DDESKTOP_FILE_VALIDATE=...] -P InstallTest.cmake
# Installs the build into a fresh PREFIX and checks the installed tree: the programs
# run (--help, --version), each has its manual page, and with the desktop application
# the desktop entry is valid and the icons are where the icon theme looks.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

function(expect_file path)
  if(NOT EXISTS ${PREFIX}/${path} OR IS_DIRECTORY ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
  file(SIZE ${PREFIX}/${path} size)
  if(size EQUAL 0)
    message(FATAL_ERROR "installed empty: ${path}")
  endif()
endfunction()

set(programs vennix-cli vennix-unit-sim)
if(GUI)
  list(APPEND programs vennix)
endif()
foreach(program ${programs})
  expect_file(bin/${program})
  expect_file(${MANDIR}/man1/${program}.1.gz)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                          ${PREFIX}/bin/${program} --help
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # Qt's command-line parser names the program by the path it was started with.
  if(NOT rc EQUAL 0 OR NOT out MATCHES "[Uu]sage: ([^ \n]*/)?${program} ")
    message(FATAL_ERROR "installed ${program} --help: status ${rc}\n${out}${err}")
  endif()
endforeach()
foreach(program vennix-cli vennix-unit-sim)
  execute_process(COMMAND ${PREFIX}/bin/${program} --version
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}\n")
    message(FATAL_ERROR "installed ${program} --version: status ${rc}\n${out}${err}")
  endif()
endforeach()

if(GUI)
  set(entry ${DATADIR}/applications/vennix.desktop)
  expect_file(${entry})
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/${entry}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR out OR err)
    message(FATAL_ERROR "installed ${entry} is not valid:\n${out}${err}")
  endif()
  set(icons ${DATADIR}/icons/hicolor)
  expect_file(${icons}/scalable/apps/vennix.svg)
  foreach(size 32 64)
    set(png ${icons}/${size}x${size}/apps/vennix.png)
    expect_file(${png})
    # A PNG's width and height are the two big-endian words after its signature and
    # the IHDR chunk's length and type.
    file(READ ${PREFIX}/${png} header OFFSET 16 LIMIT 8 HEX)
    math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" expected ${expected})
    string(LENGTH ${expected} n)
    math(EXPR pad "8 - ${n}")
    string(REPEAT "0" ${pad} zeros)
    if(NOT header STREQUAL "${zeros}${expected}${zeros}${expected}")
      message(FATAL_ERROR "${png} is not ${size}x${size} (IHDR ${header})")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed tree works")
