if(ZORVANE_BUILD_TESTS)
  enable_testing()
endif()

# The optimisation of the test executables' own units (see vx_add_test).
set(ZORVANE_TEST_OPTIMIZATION "-O1" CACHE STRING "Optimisation of the test executables' own sources")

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
  # A test's own code is built for the compiler's time, not for speed: it
  # waits on sockets and fakes, and the libraries it tests keep their level.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:${ZORVANE_TEST_OPTIMIZATION}>)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
