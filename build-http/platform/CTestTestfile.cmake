# CMake generated Testfile for 
# Source directory: /work/wt/server/platform
# Build directory: /work/wt/server/build-http/platform
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("foundation")
subdirs("store")
subdirs("telemetry")
subdirs("ui")
subdirs("media")
subdirs("speech")
subdirs("auth")
subdirs("net")
subdirs("mail")
subdirs("location")
subdirs("map")
subdirs("web")
