if(ZORVANE_BUILD_TESTS)
  enable_testing()
endif()

# vx_add_test(<name> SOURCES ... LIBS ...): one gtest executable, registered
# with ctest as one test. Its cases share what the binary starts once (the
# fake exchange process of a connector's tests): run case by case, every case
# would start and stop its own, which made the suite ten times slower. One
# case alone: run the binary with --gtest_filter.
function(vx_add_test name)
  if(NOT ZORVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main zorvane_warnings)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
