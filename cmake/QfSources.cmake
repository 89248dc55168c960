# Each folder's sources are picked up by pattern, so adding a unit never
# means touching the build files.
function(qf_glob_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS
      ${dir}/*.cpp ${dir}/*.h)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# With Ninja, a target's moc step re-runs only when a file it already knew
# changes (its depfile lists the sources of the previous run), so a header
# added to the folder later, say by a rebase, would never be moc'ed in an
# existing build tree and the link fails on its missing vtable. Call after the
# target's sources are final: when they differ from the last configure, the
# step's stamp is removed and the next build runs it again over every source.
function(qf_autogen_follows_sources target)
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  string(JOIN "\n" text ${sources})
  set(record ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_autogen.dir/qf_sources.txt)
  set(previous "")
  if(EXISTS ${record})
    file(READ ${record} previous)
  endif()
  if(NOT previous STREQUAL text)
    file(WRITE ${record} "${text}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
