# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/platform/media
# Build directory: /work/wt/server/build-http/tests/platform/media
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/server/build-http/tests/platform/media/media_tests[1]_include.cmake")
include("/work/wt/server/build-http/tests/platform/media/photo_library_durability_tests[1]_include.cmake")
