# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/platform/net
# Build directory: /work/wt/server/build-http/tests/platform/net
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/platform/net/net_tests[1]_include.cmake")
