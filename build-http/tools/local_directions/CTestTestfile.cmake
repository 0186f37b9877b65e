# CMake generated Testfile for 
# Source directory: /work/wt/server/tools/local_directions
# Build directory: /work/wt/server/build-http/tools/local_directions
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
