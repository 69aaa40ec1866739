# cmake -DWORK=<folder> -DMODE=clear|check -P TestWork.cmake
# The tests' working folders, one per test under WORK. clear: empties each, keeping the
# folder. check: fails naming every file a test left in its working folder.
cmake_minimum_required(VERSION 3.25)

file(GLOB left LIST_DIRECTORIES true ${WORK}/*/*)
if(MODE STREQUAL "clear")
  if(left)
    file(REMOVE_RECURSE ${left})
  endif()
elseif(MODE STREQUAL "check")
  if(left)
    list(TRANSFORM left REPLACE "^${WORK}/" "")
    list(JOIN left "\n  " text)
    message(FATAL_ERROR "Tests wrote into their working folders (${WORK}); their files belong in a "
                        "scratch folder of their own:\n  ${text}")
  endif()
  message(STATUS "No test wrote into its working folder")
else()
  message(FATAL_ERROR "MODE is clear or check, not '${MODE}'")
endif()
