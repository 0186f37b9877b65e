# CMake generated Testfile for 
# Source directory: /work/wt/server/tests
# Build directory: /work/wt/server/build-http/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[include_layers]=] "/usr/bin/cmake" "-DSOURCE_DIR=/work/wt/server" "-P" "/work/wt/server/tests/FTQ/include_layers.cmake")
set_tests_properties([=[include_layers]=] PROPERTIES  _BACKTRACE_TRIPLES "/work/wt/server/tests/CMakeLists.txt;69;add_test;/work/wt/server/tests/CMakeLists.txt;0;")
subdirs("platform/foundation")
subdirs("platform/store")
subdirs("platform/telemetry")
subdirs("platform/ui")
subdirs("platform/media")
subdirs("platform/auth")
subdirs("platform/net")
subdirs("platform/location")
subdirs("platform/map")
subdirs("platform/mail")
subdirs("tools")
subdirs("platform/web")
subdirs("e2e")
subdirs("FTQ/app")
subdirs("FTQ/kit")
subdirs("FTQ/shell")
subdirs("FTQ/startroad")
subdirs("FTQ/setup")
subdirs("FTQ/library")
subdirs("FTQ/photos")
subdirs("FTQ/appearance")
subdirs("FTQ/plots")
subdirs("FTQ/entry")
