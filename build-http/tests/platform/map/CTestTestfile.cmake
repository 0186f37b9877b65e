# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/platform/map
# Build directory: /work/wt/server/build-http/tests/platform/map
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/platform/map/map_tests[1]_include.cmake")
