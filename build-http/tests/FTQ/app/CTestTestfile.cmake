# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/FTQ/app
# Build directory: /work/wt/server/build-http/tests/FTQ/app
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/FTQ/app/app_tests[1]_include.cmake")
include("/work/wt/server/build-http/tests/FTQ/app/container_privacy_tests[1]_include.cmake")
