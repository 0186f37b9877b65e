# CMake generated Testfile for 
# Source directory: /work/wt/server/FTQ
# Build directory: /work/wt/server/build-http/FTQ
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("kit/appearance")
