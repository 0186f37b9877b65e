# CMake generated Testfile for 
# Source directory: /work/wt/server/tests/platform/telemetry
# Build directory: /work/wt/server/build-http/tests/platform/telemetry
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
