# LinkCheck.cmake - the build check that keeps the window back end out of
# every target but the programs a person uses and the tests of its own
# folder: a library or a component test that linked it would open real
# windows, or fail, where the build runs headless.
#
#   vx_check_window_links(<library> ALLOWED <target>... ALLOWED_FOLDERS <folder>...)
#
# Fails the configure (FATAL_ERROR) naming every target of the build that
# links <library>, directly or through the libraries it links (their
# interfaces, $<LINK_ONLY:...> entries and aliases followed), unless the
# target is one of ALLOWED or was made in one of ALLOWED_FOLDERS (absolute
# source folders, their subfolders included). Each offender is named with
# the chain of links that brings the library in. Run it once every target
# exists: at the end of the top folder (cmake_language(DEFER)).

# Every target made in `dir` and the folders below it.
function(vx_window_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vx_window_targets_in(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets `target` links by name, aliases resolved; generator
# expressions other than $<LINK_ONLY:...> and foreign-folder markers are
# skipped (they name no target of the build).
function(vx_window_direct_links target out)
  set(links)
  set(entries)
  get_target_property(own ${target} LINK_LIBRARIES)
  if(own)
    list(APPEND entries ${own})
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND entries ${interface})
  endif()
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
      set(entry ${CMAKE_MATCH_1})
    endif()
    if(entry MATCHES "[$<>]" OR entry MATCHES "^::@")
      continue()
    endif()
    if(NOT TARGET ${entry})
      continue()
    endif()
    get_target_property(aliased ${entry} ALIASED_TARGET)
    if(aliased)
      set(entry ${aliased})
    endif()
    list(APPEND links ${entry})
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# The chain "a -> b -> <library>" by which `target` links `library`, or ""
# when it does not. Answers are kept per target (global properties), and a
# target met again on its own chain (a cycle of static libraries) counts as
# not linking.
function(vx_window_chain target library out)
  get_property(known GLOBAL PROPERTY VX_WINDOW_CHAIN_KNOWN_${library}_${target})
  if(known)
    get_property(chain GLOBAL PROPERTY VX_WINDOW_CHAIN_${library}_${target})
    set(${out} "${chain}" PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY VX_WINDOW_CHAIN_KNOWN_${library}_${target} TRUE)
  set_property(GLOBAL PROPERTY VX_WINDOW_CHAIN_${library}_${target} "")
  set(chain "")
  vx_window_direct_links(${target} links)
  foreach(link IN LISTS links)
    if(link STREQUAL library)
      set(chain "${target} -> ${library}")
      break()
    endif()
    vx_window_chain(${link} ${library} below)
    if(below)
      set(chain "${target} -> ${below}")
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY VX_WINDOW_CHAIN_${library}_${target} "${chain}")
  set(${out} "${chain}" PARENT_SCOPE)
endfunction()

function(vx_check_window_links library)
  cmake_parse_arguments(A "" "" "ALLOWED;ALLOWED_FOLDERS" ${ARGN})
  if(NOT TARGET ${library})
    return()
  endif()
  vx_window_targets_in(${CMAKE_SOURCE_DIR} targets)
  set(offenders)
  foreach(target IN LISTS targets)
    if(target STREQUAL library OR target IN_LIST A_ALLOWED)
      continue()
    endif()
    get_target_property(folder ${target} SOURCE_DIR)
    set(allowed FALSE)
    foreach(root IN LISTS A_ALLOWED_FOLDERS)
      string(LENGTH "${root}/" length)
      string(SUBSTRING "${folder}/" 0 ${length} head)
      if(head STREQUAL "${root}/")
        set(allowed TRUE)
      endif()
    endforeach()
    if(allowed)
      continue()
    endif()
    vx_window_chain(${target} ${library} chain)
    if(chain)
      list(APPEND offenders "  ${chain}")
    endif()
  endforeach()
  if(offenders)
    list(JOIN offenders "\n" text)
    list(JOIN A_ALLOWED ", " allowed)
    message(FATAL_ERROR "${library} is linked by targets that must stay headless "
      "(only ${allowed} and the window tests may link it):\n${text}")
  endif()
endfunction()
