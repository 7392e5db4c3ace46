# Writes every target defined under the program folders, with the folder it
# is defined in and what it links directly, one line each:
#   folder <TAB> target <TAB> type <TAB> link;link;...
# docs/ARCHITECTURE.md's folder table is checked against this file
# (tests/docs), so the map cannot drift from the build.
function(intercom_collect_targets folder out)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    # Qt's generated resource objects are part of their owner.
    if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY"
       OR target MATCHES "_resources_[0-9]+$")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    string(APPEND ${out} "${relative}\t${target}\t${type}\t${links}\n")
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    intercom_collect_targets(${sub} ${out})
  endforeach()
  set(${out} "${${out}}" PARENT_SCOPE)
endfunction()

function(intercom_write_target_map file)
  set(text "")
  get_property(folders DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${sub})
    if(relative MATCHES "^(common|tabrix|moravel|tools)(/|$)")
      intercom_collect_targets(${sub} text)
    endif()
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
