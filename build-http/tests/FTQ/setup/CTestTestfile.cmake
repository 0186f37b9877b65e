# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/FTQ/setup
# Build directory: /work/wt/server/build-http/tests/FTQ/setup
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/FTQ/setup/setup_tests[1]_include.cmake")
include("/work/wt/server/build-http/tests/FTQ/setup/setup_durability_tests[1]_include.cmake")
add_test([=[setup_tests_in_one_process]=] "/work/wt/server/build-http/tests/FTQ/setup/setup_tests" "--gtest_shuffle")
set_tests_properties([=[setup_tests_in_one_process]=] PROPERTIES  ENVIRONMENT "FTQ_RESOURCES=/work/wt/server/build-http/Resources" TIMEOUT "120" _BACKTRACE_TRIPLES "/work/wt/server/tests/CMakeLists.txt;38;add_test;/work/wt/server/tests/FTQ/setup/CMakeLists.txt;19;ftq_add_one_process_test;/work/wt/server/tests/FTQ/setup/CMakeLists.txt;0;")
