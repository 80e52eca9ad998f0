set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(Boost 1.81.0 CONFIG REQUIRED COMPONENTS json url)
find_package(OpenSSL 3 REQUIRED)
find_package(fmt CONFIG REQUIRED)

# Header-only Asio/Beast in separate compilation mode is not used: each TU that
# needs Beast includes it itself, and connectors never do.
add_library(zorvane_boost INTERFACE)
target_link_libraries(zorvane_boost INTERFACE Boost::headers Threads::Threads)
# Every thread keeps this many freed blocks of each kind (coroutine frames,
# handlers, cancellation slots) for reuse; Asio's default of two sends most
# frames of a chain of coroutines back to malloc.
target_compile_definitions(zorvane_boost INTERFACE
  BOOST_ASIO_NO_DEPRECATED
  BOOST_ASIO_DISABLE_BOOST_COROUTINE
  BOOST_ASIO_RECYCLING_ALLOCATOR_CACHE_SIZE=16)

if(ZORVANE_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
endif()
if(ZORVANE_BUILD_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()
