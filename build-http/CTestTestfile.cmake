# CMake generated Testfile for 
# Source directory: /work/wt/server
# Build directory: /work/wt/server/build-http
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("platform")
subdirs("tools")
subdirs("FTQ")
subdirs("tests")
subdirs("bench")
subdirs("fuzz")
