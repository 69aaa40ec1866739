# cmake -DTREE=<dir> -P CheckPathCase.cmake
# Fails when two paths in the tree differ only in letter case: a checkout on a file system
# that ignores case (macOS, Windows) would keep only one of them. Build folders and .git are
# not part of the tree.
cmake_minimum_required(VERSION 3.25)

file(GLOB entries RELATIVE ${TREE} ${TREE}/*)
set(paths "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "^(build.*|\\.git)$")
    continue()
  endif()
  list(APPEND paths ${entry})
  if(IS_DIRECTORY ${TREE}/${entry})
    file(GLOB_RECURSE below RELATIVE ${TREE} LIST_DIRECTORIES true ${TREE}/${entry}/*)
    list(APPEND paths ${below})
  endif()
endforeach()

set(clashes "")
set(folded_seen "")
list(SORT paths)
foreach(path IN LISTS paths)
  string(TOLOWER "${path}" folded)
  list(FIND folded_seen "${folded}" at)
  if(at GREATER -1)
    list(GET paths ${at} first)
    list(APPEND clashes "${first} and ${path}")
  endif()
  list(APPEND folded_seen "${folded}")
endforeach()

if(clashes)
  list(JOIN clashes "\n" text)
  message(FATAL_ERROR "Paths that differ only in letter case:\n${text}")
endif()
list(LENGTH paths count)
message(STATUS "${count} paths, no two differ only in case")
