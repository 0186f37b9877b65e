# CMake generated Testfile for 
# Source directory: /work/wt/server/platform/speech
# Build directory: /work/wt/server/build-http/platform/speech
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
