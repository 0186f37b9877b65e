# CMake generated Testfile for 
# Source directory: /work/wt/server/tools
# Build directory: /work/wt/server/build-http/tools
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("local_directions")
