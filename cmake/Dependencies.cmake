set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(Boost 1.81.0 CONFIG REQUIRED COMPONENTS json url)
find_package(OpenSSL 3 REQUIRED)
find_package(fmt CONFIG REQUIRED)

# Header-only Asio/Beast in separate compilation mode is not used: each TU that
# needs Beast includes it itself, and connectors never do.
add_library(zorvane_boost INTERFACE)
target_link_libraries(zorvane_boost INTERFACE Boost::headers Threads::Threads)
# Every thread keeps this many freed blocks of each kind Asio recycles itself
# (its handlers); Asio's default of two sends most of them back to malloc.
target_compile_definitions(zorvane_boost INTERFACE
  BOOST_ASIO_NO_DEPRECATED
  BOOST_ASIO_DISABLE_BOOST_COROUTINE
  BOOST_ASIO_RECYCLING_ALLOCATOR_CACHE_SIZE=16)
# Coroutine frames, posted functions and cancellation handlers come from the
# core's per-thread block lists instead (runtime/frame_pool.hpp). Every C++
# translation unit sees that header first, so that none of them keeps Asio's
# own allocation of those blocks: a block must go back to the kind of list it
# came from.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:--include=${PROJECT_SOURCE_DIR}/core/include/vx_core/runtime/frame_pool.hpp>")

if(ZORVANE_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
endif()
if(ZORVANE_BUILD_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()
