# Where includes are found, and who finds the desktop interface.
#
# Includes name their folder from the repository root ("gui/Forms.h"). A folder on an include path
# makes everything below it reachable, so no target gets the repository root itself: they get
# VELTO_INCLUDE_ROOT, a folder of the build whose entries are links to the repository's folders,
# but for os/, which holds links to its files and not to os/desktop/. Only velto_os_desktop adds
# VELTO_DESKTOP_INCLUDE_ROOT, whose os/desktop links to os/desktop/, so "os/desktop/DesktopApi.h"
# is found only by what links it. The links are made again at each configure, and a folder or a
# file of os/ added later makes the build configure again.
set(VELTO_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)
set(VELTO_DESKTOP_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include-desktop)

# Links each folder of from (or each header, with HEADERS) in to, but for those named in ARGN,
# hidden ones and the one that holds the build.
function(velto_link_all from to kind)
  if(kind STREQUAL HEADERS)
    file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${from} ${from}/*.h)
  else()
    file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${from} ${from}/*)
  endif()
  file(MAKE_DIRECTORY ${to})
  foreach(entry ${entries})
    set(path ${from}/${entry})
    cmake_path(IS_PREFIX path ${PROJECT_BINARY_DIR} NORMALIZE holds_build)
    if(NOT entry IN_LIST ARGN AND NOT entry MATCHES "^\\." AND NOT holds_build
       AND (kind STREQUAL HEADERS OR IS_DIRECTORY ${from}/${entry}))
      file(CREATE_LINK ${from}/${entry} ${to}/${entry} SYMBOLIC)
    endif()
  endforeach()
endfunction()

velto_link_all(${PROJECT_SOURCE_DIR} ${VELTO_INCLUDE_ROOT} FOLDERS os)
velto_link_all(${PROJECT_SOURCE_DIR}/os ${VELTO_INCLUDE_ROOT}/os HEADERS)
file(MAKE_DIRECTORY ${VELTO_DESKTOP_INCLUDE_ROOT}/os)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/os/desktop ${VELTO_DESKTOP_INCLUDE_ROOT}/os/desktop SYMBOLIC)

# A quoted include is also found beside the file that includes it, whatever the include path, so
# a spelled-out way to the desktop interface ("../os/desktop/DesktopApi.h") is caught here: the
# configuration fails when a source or header of one of the folders named reaches DesktopApi.h,
# by any spelling of its name and through any header of the repository it includes.
function(velto_forbid_desktop_interface)
  set(pending)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND pending ${sources})
  endforeach()
  set(seen ${pending})
  while(pending)
    list(POP_FRONT pending file)
    get_filename_component(here ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
        continue()
      endif()
      set(name ${CMAKE_MATCH_1})
      if(name MATCHES "DesktopApi\\.h$")
        # The way there, from the layer's own file.
        set(chain "${file} includes ${name}")
        set(at ${file})
        string(MD5 at_key ${at})
        while(DEFINED via_${at_key})
          set(chain "${via_${at_key}} includes ${at}\n  ${chain}")
          set(at ${via_${at_key}})
          string(MD5 at_key ${at})
        endwhile()
        string(REPLACE "${PROJECT_SOURCE_DIR}/" "" chain "${chain}")
        message(FATAL_ERROR "The desktop interface is reached from a folder that may use os::GuiApi only:\n  ${chain}")
      endif()
      foreach(candidate ${here}/${name} ${PROJECT_SOURCE_DIR}/${name})
        if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
          get_filename_component(included ${candidate} REALPATH)
          if(NOT included IN_LIST seen)
            list(APPEND seen ${included})
            list(APPEND pending ${included})
            string(MD5 included_key ${included})
            set(via_${included_key} ${file})
          endif()
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
