# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/FTQ/appearance
# Build directory: /work/wt/server/build-http/tests/FTQ/appearance
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/FTQ/appearance/appearance_tests[1]_include.cmake")
