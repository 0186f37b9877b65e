# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/FTQ/shell
# Build directory: /work/wt/server/build-http/tests/FTQ/shell
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/FTQ/shell/shell_tests[1]_include.cmake")
include("/work/wt/server/build-http/tests/FTQ/shell/spoken_answer_tests[1]_include.cmake")
add_test([=[spoken_answer_tests_in_one_process]=] "/work/wt/server/build-http/tests/FTQ/shell/spoken_answer_tests" "--gtest_shuffle")
set_tests_properties([=[spoken_answer_tests_in_one_process]=] PROPERTIES  ENVIRONMENT "FTQ_RESOURCES=/work/wt/server/build-http/Resources" TIMEOUT "120" _BACKTRACE_TRIPLES "/work/wt/server/tests/CMakeLists.txt;38;add_test;/work/wt/server/tests/FTQ/shell/CMakeLists.txt;8;ftq_add_one_process_test;/work/wt/server/tests/FTQ/shell/CMakeLists.txt;0;")
