if(EXISTS "/work/wt/server/build-http/tests/tools/local_directions_tests")
  if(NOT EXISTS "/work/wt/server/build-http/tests/tools/local_directions_tests[1]_tests.cmake" OR
     NOT "/work/wt/server/build-http/tests/tools/local_directions_tests[1]_tests.cmake" IS_NEWER_THAN "/work/wt/server/build-http/tests/tools/local_directions_tests" OR
     NOT "/work/wt/server/build-http/tests/tools/local_directions_tests[1]_tests.cmake" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    include("/usr/share/cmake-3.25/Modules/GoogleTestAddTests.cmake")
    gtest_discover_tests_impl(
      TEST_EXECUTABLE [==[/work/wt/server/build-http/tests/tools/local_directions_tests]==]
      TEST_EXECUTOR [==[]==]
      TEST_WORKING_DIR [==[/work/wt/server/build-http/tests/tools]==]
      TEST_EXTRA_ARGS [==[]==]
      TEST_PROPERTIES [==[ENVIRONMENT;FTQ_RESOURCES=/work/wt/server/build-http/Resources;TIMEOUT;120]==]
      TEST_PREFIX [==[]==]
      TEST_SUFFIX [==[]==]
      TEST_FILTER [==[]==]
      NO_PRETTY_TYPES [==[FALSE]==]
      NO_PRETTY_VALUES [==[FALSE]==]
      TEST_LIST [==[local_directions_tests_TESTS]==]
      CTEST_FILE [==[/work/wt/server/build-http/tests/tools/local_directions_tests[1]_tests.cmake]==]
      TEST_DISCOVERY_TIMEOUT [==[5]==]
      TEST_XML_OUTPUT_DIR [==[]==]
    )
  endif()
  include("/work/wt/server/build-http/tests/tools/local_directions_tests[1]_tests.cmake")
else()
  add_test(local_directions_tests_NOT_BUILT local_directions_tests_NOT_BUILT)
endif()
