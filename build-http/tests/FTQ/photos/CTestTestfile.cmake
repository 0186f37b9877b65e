# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/FTQ/photos
# Build directory: /work/wt/server/build-http/tests/FTQ/photos
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/FTQ/photos/photos_tests[1]_include.cmake")
add_test([=[photos_tests_in_one_process]=] "/work/wt/server/build-http/tests/FTQ/photos/photos_tests" "--gtest_shuffle")
set_tests_properties([=[photos_tests_in_one_process]=] PROPERTIES  ENVIRONMENT "FTQ_RESOURCES=/work/wt/server/build-http/Resources" TIMEOUT "120" _BACKTRACE_TRIPLES "/work/wt/server/tests/CMakeLists.txt;38;add_test;/work/wt/server/tests/FTQ/photos/CMakeLists.txt;5;ftq_add_one_process_test;/work/wt/server/tests/FTQ/photos/CMakeLists.txt;0;")
