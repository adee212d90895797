# How the layers are kept apart. Sources include headers as "folder/Header.h"; a target
# gets an include directory that holds only the folders it may see, so an include of a
# layer above (or beside) it fails to compile instead of passing by convention.

# vennix_expose(TARGET FOLDER PUBLIC|PRIVATE|INTERFACE): lets TARGET (and, PUBLIC, whoever
# links it) include "FOLDER/..." of the source tree, and nothing else of it.
function(vennix_expose target folder scope)
  set(inc ${CMAKE_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${inc}/${folder})
    file(MAKE_DIRECTORY ${inc})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${inc}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${inc}>)
endfunction()

# vennix_layer(NAME SOURCES files... DEPS targets...): the library vennix_NAME of the
# folder NAME, seeing its own headers and those of DEPS.
function(vennix_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(vennix_${name} STATIC ${L_SOURCES})
  vennix_expose(vennix_${name} ${name} PUBLIC)
  target_link_libraries(vennix_${name} PUBLIC ${L_DEPS} PRIVATE vennix_warnings)
endfunction()
