# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/FTQ/plots
# Build directory: /work/wt/server/build-http/tests/FTQ/plots
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/FTQ/plots/plot_tests[1]_include.cmake")
include("/work/wt/server/build-http/tests/FTQ/plots/value_entry_durability_tests[1]_include.cmake")
add_test([=[plot_tests_in_one_process]=] "/work/wt/server/build-http/tests/FTQ/plots/plot_tests" "--gtest_shuffle")
set_tests_properties([=[plot_tests_in_one_process]=] PROPERTIES  ENVIRONMENT "FTQ_RESOURCES=/work/wt/server/build-http/Resources" TIMEOUT "120" _BACKTRACE_TRIPLES "/work/wt/server/tests/CMakeLists.txt;38;add_test;/work/wt/server/tests/FTQ/plots/CMakeLists.txt;16;ftq_add_one_process_test;/work/wt/server/tests/FTQ/plots/CMakeLists.txt;0;")
