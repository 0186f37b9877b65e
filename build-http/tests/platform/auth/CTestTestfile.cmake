# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/platform/auth
# Build directory: /work/wt/server/build-http/tests/platform/auth
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/platform/auth/auth_tests[1]_include.cmake")
