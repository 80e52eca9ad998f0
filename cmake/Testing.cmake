if(ZORVANE_BUILD_TESTS)
  enable_testing()
endif()

# The optimisation of the test executables' own units (see vx_add_test).
set(ZORVANE_TEST_OPTIMIZATION "-O0" CACHE STRING "Optimisation of the test executables' own sources")
# A test executable's sources compile this many to a unit: they include the
# same connector and engine headers and instantiate the same readers and
# coroutines, which a unit then does once (about 40 % of their CPU time).
# 0 or 1 compiles each source on its own.
set(ZORVANE_TEST_UNITY_BATCH "8" CACHE STRING "Test sources compiled together in one unit")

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
  if(ZORVANE_TEST_UNITY_BATCH GREATER 1)
    # A fixture of a file's anonymous namespace, included into the unit, is
    # no longer of the main file, which g++ reports for every test of it.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZORVANE_TEST_UNITY_BATCH} JOB_POOL_COMPILE vx_units
      UNITY_BUILD_CODE_BEFORE_INCLUDE "#pragma GCC diagnostic ignored \"-Wsubobject-linkage\"")
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
