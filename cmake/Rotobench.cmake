# What every test runs with under the sanitizers: Qt and the platform libraries keep
# allocations to the end, so leaks are not looked for; undefined behaviour stops the test.
set(RB_TEST_SANITIZER_ENV "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# Every test runs in a folder of its own, test-work/<test> in the build tree, which must stay
# empty: the program keeps its files in its working folder, and a test that leaves one there
# forgot to give the program a scratch folder (tests/support/TestWork.cmake: emptied before
# the tests, checked after them).
set(RB_TEST_WORK ${PROJECT_BINARY_DIR}/test-work)

# rotobench_test_setting(<test> [REALTIME]): the working folder above, for a test made with
# add_test. REALTIME: the test runs programs against the board on a pseudo-terminal and waits
# for them in real time; on a loaded machine it can miss a time, so scripts/ctest-rerun.sh
# runs it once more when it fails (label "realtime"), and says so.
function(rotobench_test_setting test)
  cmake_parse_arguments(T "REALTIME" "" "" ${ARGN})
  file(MAKE_DIRECTORY ${RB_TEST_WORK}/${test})
  set_tests_properties(${test} PROPERTIES WORKING_DIRECTORY ${RB_TEST_WORK}/${test} FIXTURES_REQUIRED rb_test_work)
  if(T_REALTIME)
    set_property(TEST ${test} APPEND PROPERTY LABELS realtime)
  endif()
endfunction()

# rotobench_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [REALTIME] [TIMEOUT <s>])
# One test executable per layer; GUI tests get a QApplication (tests/support) and run offscreen.
function(rotobench_add_test name)
  cmake_parse_arguments(T "GUI;REALTIME" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE ${T_LIBS} rb_test_gui_main GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ROTOBENCH_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ROTOBENCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${RB_TEST_SANITIZER_ENV}")
  if(T_REALTIME)
    rotobench_test_setting(${name} REALTIME)
  else()
    rotobench_test_setting(${name})
  endif()
endfunction()
