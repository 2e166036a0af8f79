# add_child_folders(): adds every folder below the current one that has a CMakeLists.txt of its own,
# so that a new test, tool, benchmark or fuzz folder needs no edit of a shared list.
function(add_child_folders)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
    add_subdirectory(${rel})
  endforeach()
endfunction()
