# cmake -DTREE=<repository> -DDOC=<document, relative to TREE> -P CheckDocPaths.cmake
# Fails when the document names a path that does not exist. A path is a word in `code`
# (outside fenced blocks) with a slash in it, or a file name with a known ending. One with a
# slash is looked for from the repository and from src/ (the layers are named by their
# folder, `link/Frame.h`); a bare file name anywhere in the tree but the build folders. `*`
# and a <placeholder> stand for any name, and then at least one must match.
cmake_minimum_required(VERSION 3.25)

file(READ ${TREE}/${DOC} text)
# Fenced blocks (diagrams, shell sessions) are left out.
string(REGEX REPLACE "```[^`]*```" "" text "${text}")
string(REGEX MATCHALL "`[^`\n]+`" spans "${text}")

set(file_ending "\\.(cpp|h|cmake|sh|py|md|txt|html|in|json|xml|ini)$")
set(bare_names "")
set(missing "")
foreach(span IN LISTS spans)
  string(REGEX REPLACE "^`|`$" "" span "${span}")
  string(REGEX MATCHALL "[^ \t]+" words "${span}")
  foreach(word IN LISTS words)
    if(word MATCHES "\\.\\.\\.") # an elided name, "layer/..."
      continue()
    endif()
    string(REGEX REPLACE "^[(\"']+|[),;:.\"']+$" "" word "${word}")
    string(REGEX REPLACE "<[^>/]+>" "*" pattern "${word}")
    string(REGEX REPLACE "/$" "" pattern "${pattern}") # a folder
    if(pattern MATCHES "^[A-Za-z0-9_.*-]+(/[A-Za-z0-9_.*-]+)*$" AND word MATCHES "/")
      file(GLOB found LIST_DIRECTORIES true ${TREE}/${pattern} ${TREE}/src/${pattern})
      if(NOT found)
        list(APPEND missing "${word}")
      endif()
    elseif(pattern MATCHES "^[A-Za-z0-9_*-]+(\\.[A-Za-z0-9_*-]+)*${file_ending}")
      list(APPEND bare_names "${pattern}")
    endif()
  endforeach()
endforeach()

if(bare_names)
  list(REMOVE_DUPLICATES bare_names)
  file(GLOB_RECURSE tree_files RELATIVE ${TREE} ${TREE}/*)
  list(FILTER tree_files EXCLUDE REGEX "^(build[^/]*|\\.git)/")
  list(TRANSFORM tree_files REPLACE "^.*/" "")
  foreach(name IN LISTS bare_names)
    string(REPLACE "." "\\." regex "${name}")
    string(REPLACE "*" ".*" regex "${regex}")
    set(matches ${tree_files})
    list(FILTER matches INCLUDE REGEX "^${regex}$")
    if(NOT matches)
      list(APPEND missing "${name}")
    endif()
  endforeach()
endif()

if(missing)
  list(REMOVE_DUPLICATES missing)
  list(JOIN missing "\n  " names)
  message(FATAL_ERROR "${DOC} names paths that do not exist:\n  ${names}")
endif()
list(LENGTH spans count)
message(STATUS "Every path in the ${count} code spans of ${DOC} exists")
