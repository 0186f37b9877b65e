# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/platform/web
# Build directory: /work/wt/server/build-http/tests/platform/web
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/platform/web/http_server_tests[1]_include.cmake")
include("/work/wt/server/build-http/tests/platform/web/web_tests[1]_include.cmake")
