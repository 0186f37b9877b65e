# CMake generated Testfile for 
# Source directory: /work/wt/server/platform/location
# Build directory: /work/wt/server/build-http/platform/location
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
