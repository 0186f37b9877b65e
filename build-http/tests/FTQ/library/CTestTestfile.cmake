# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/FTQ/library
# Build directory: /work/wt/server/build-http/tests/FTQ/library
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/FTQ/library/library_export_tests[1]_include.cmake")
include("/work/wt/server/build-http/tests/FTQ/library/trial_locations_tests[1]_include.cmake")
include("/work/wt/server/build-http/tests/FTQ/library/library_screen_tests[1]_include.cmake")
add_test([=[library_screen_tests_in_one_process]=] "/work/wt/server/build-http/tests/FTQ/library/library_screen_tests" "--gtest_shuffle")
set_tests_properties([=[library_screen_tests_in_one_process]=] PROPERTIES  ENVIRONMENT "FTQ_RESOURCES=/work/wt/server/build-http/Resources" TIMEOUT "120" _BACKTRACE_TRIPLES "/work/wt/server/tests/CMakeLists.txt;38;add_test;/work/wt/server/tests/FTQ/library/CMakeLists.txt;18;ftq_add_one_process_test;/work/wt/server/tests/FTQ/library/CMakeLists.txt;0;")
add_test([=[trial_locations_tests_in_one_process]=] "/work/wt/server/build-http/tests/FTQ/library/trial_locations_tests" "--gtest_shuffle")
set_tests_properties([=[trial_locations_tests_in_one_process]=] PROPERTIES  ENVIRONMENT "FTQ_RESOURCES=/work/wt/server/build-http/Resources" TIMEOUT "120" _BACKTRACE_TRIPLES "/work/wt/server/tests/CMakeLists.txt;38;add_test;/work/wt/server/tests/FTQ/library/CMakeLists.txt;19;ftq_add_one_process_test;/work/wt/server/tests/FTQ/library/CMakeLists.txt;0;")
