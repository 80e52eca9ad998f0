if(ZORVANE_BUILD_TESTS)
  enable_testing()
  include(GoogleTest)
endif()

# vx_add_test(<name> SOURCES ... LIBS ...): one gtest executable whose cases
# are registered with ctest individually.
function(vx_add_test name)
  if(NOT ZORVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main zorvane_warnings)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}." PROPERTIES TIMEOUT 120)
endfunction()
