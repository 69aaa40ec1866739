# cmake -DWORK=<scratch folder> -DCHECKS=<folder of the checks> -P PlantedFaults.cmake
# The structure checks must catch what they are for: each runs on a small tree with one planted
# fault of every kind and must fail naming each, and on the same tree without them must pass.
cmake_minimum_required(VERSION 3.25)

function(run_check script expect_failure out)
  execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} -P ${CHECKS}/${script}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expect_failure AND result EQUAL 0)
    message(FATAL_ERROR "${script} passed a tree with planted faults:\n${output}")
  elseif(NOT expect_failure AND NOT result EQUAL 0)
    message(FATAL_ERROR "${script} failed a sound tree:\n${output}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

function(expect_named output text)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The check did not name \"${text}\":\n${output}")
  endif()
endfunction()

# A sound tree: a plain link header, a board that uses it, a window behind the dialog seam.
set(src ${WORK}/layers/src)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${src}/link/Frame.h "#pragma once\n#include <cstdint>\n")
file(WRITE ${src}/link/Frame.cpp "#include \"link/Frame.h\"\n")
file(WRITE ${src}/board/Board.cpp "#include \"board/Board.h\"\n#include \"link/Frame.h\"\n#include <sys/stat.h>\n")
file(WRITE ${src}/board/Board.h "#pragma once\n")
file(WRITE ${src}/widgets/Dialogs.cpp "#include <QMessageBox>\n")
file(WRITE ${src}/app/Main.cpp "#include \"link/Frame.h\"\n#include \"widgets/Dialogs.h\"\n#include <QWidget>\n")
file(WRITE ${src}/mainwindow/Main.h "#pragma once\n#include \"session/Session.h\"\n#include <QWidget>\n")
file(WRITE ${src}/session/Session.h "#pragma once\n#include \"link/Frame.h\"\n")
set(plain "${src}/link/Frame.cpp|${src}/board/Board.cpp")
run_check(CheckLayers.cmake FALSE output -DSOURCE_ROOT=${src} -DPLAIN_SOURCES=${plain})

# Each fault alone in a file of its own.
file(WRITE ${src}/link/Upward.cpp "#include \"app/Main.h\"\n")
file(WRITE ${src}/widgets/Knows.cpp "  #  include \"board/Board.h\"\n")
file(WRITE ${src}/app/Box.cpp "#include <QFileDialog>\n")
file(WRITE ${src}/extra/Loose.cpp "#include \"link/Frame.h\"\n")
# The session reaching up into a front end, and a windowless front end reaching for Qt Widgets.
file(WRITE ${src}/session/Reach.cpp "#include \"mainwindow/Main.h\"\n")
file(WRITE ${src}/headless/Window.cpp "#include <QWidget>\n")
# Qt reached through a plain header, not named in the plain source itself.
file(APPEND ${src}/board/Board.h "#include \"link/Qtish.h\"\n")
file(WRITE ${src}/link/Qtish.h "#include <QString>\n")
run_check(CheckLayers.cmake TRUE output -DSOURCE_ROOT=${src} -DPLAIN_SOURCES=${plain})
expect_named("${output}" "link/Upward.cpp: includes app/Main.h, but link may include base")
expect_named("${output}" "widgets/Knows.cpp: includes board/Board.h")
expect_named("${output}" "app/Box.cpp: includes <QFileDialog>")
expect_named("${output}" "extra/Loose.cpp: the folder extra is not in the layer table")
expect_named("${output}" "session/Reach.cpp: includes mainwindow/Main.h, but session may include")
expect_named("${output}" "headless/Window.cpp: includes <QWidget>, but headless runs without a window")
expect_named("${output}" "link/Qtish.h: includes <QString>, but it is part of a plain C++ target")

# Two names that differ only in case, in a folder and in a file.
set(tree ${WORK}/case)
file(WRITE ${tree}/src/app/Main.cpp "")
file(WRITE ${tree}/src/Docs/a.md "")
file(WRITE ${tree}/build/main.cpp "") # build output is not part of the tree
run_check(CheckPathCase.cmake FALSE output -DTREE=${tree})
file(WRITE ${tree}/src/app/main.cpp "")
file(WRITE ${tree}/src/docs/b.md "")
run_check(CheckPathCase.cmake TRUE output -DTREE=${tree})
expect_named("${output}" "src/app/Main.cpp and src/app/main.cpp")
expect_named("${output}" "src/Docs and src/docs")
# A document naming paths: from the repository, from src/, a bare file name, a folder, a
# placeholder; fenced blocks and elided names are not paths.
set(tree ${WORK}/doc)
file(WRITE ${tree}/src/link/Frame.h "")
file(WRITE ${tree}/tests/link/FrameTest.cpp "")
file(WRITE ${tree}/fuzz/corpus/frames/seed "")
set(sound "`link/Frame.h` and `src/link/Frame.h` (`tests/link/`), `FrameTest.cpp`, `fuzz/corpus/<target>`;\n")
string(APPEND sound "an `#include \"layer/...\"`, `Link.Reply()`, `rotobench --json`\n```\nnot/here.cpp\n```\n")
file(WRITE ${tree}/docs/map.md "${sound}")
run_check(CheckDocPaths.cmake FALSE output -DTREE=${tree} -DDOC=docs/map.md)
file(APPEND ${tree}/docs/map.md "`link/Gone.h`, `tests/link/GoneTest.cpp`, `LostTest.cpp` and `old/` are gone.\n")
run_check(CheckDocPaths.cmake TRUE output -DTREE=${tree} -DDOC=docs/map.md)
expect_named("${output}" "link/Gone.h")
expect_named("${output}" "tests/link/GoneTest.cpp")
expect_named("${output}" "LostTest.cpp")
expect_named("${output}" "old/")
message(STATUS "Every planted fault was caught")
