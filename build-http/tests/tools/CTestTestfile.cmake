# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/tools
# Build directory: /work/wt/server/build-http/tests/tools
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/tools/local_directions_tests[1]_include.cmake")
include("/work/wt/server/build-http/tests/tools/loopback_tools_tests[1]_include.cmake")
