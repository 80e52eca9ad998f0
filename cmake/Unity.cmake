# Unity units: sources of one library share most of their headers and
# instantiate the same templates (JSON records, coroutines, the connector
# kit), so several compiled as one unit do that work once. A cold build spends
# about 40 % less CPU time this way than one by one, and units of eight across
# a library's folders about a fifth less again than units of four per folder.
set(ZORVANE_UNITY_BATCH "8" CACHE STRING "Sources of one library compiled together in one unit (0 or 1: one by one)")

# Each unit holds about 3 GB at -O2; Ninja runs no more of them at once than
# the memory holds.
cmake_host_system_information(RESULT vx_memory_mb QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR vx_unit_jobs "${vx_memory_mb} / 3000")
if(vx_unit_jobs LESS 1)
  set(vx_unit_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS vx_units=${vx_unit_jobs})

# vx_unity_sources(<target>): the target's sources not yet in a unit group go,
# in the order of their paths, ZORVANE_UNITY_BATCH to a unit.
function(vx_unity_sources target)
  if(NOT ZORVANE_UNITY_BATCH GREATER 1)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  set(grouped FALSE)
  set(count 0)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(group ${source} TARGET_DIRECTORY ${target} UNITY_GROUP)
    if(group)
      set(grouped TRUE)
      continue()
    endif()
    math(EXPR unit "${count} / ${ZORVANE_UNITY_BATCH}")
    math(EXPR count "${count} + 1")
    string(MAKE_C_IDENTIFIER "${target}_${unit}" name)
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${name})
    set(grouped TRUE)
  endforeach()
  if(grouped)
    # A lambda or fixture of one file's anonymous namespace, included into
    # the unit, is no longer of the main file, which g++ reports as a field
    # type without linkage.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP
      UNITY_BUILD_CODE_BEFORE_INCLUDE "#pragma GCC diagnostic ignored \"-Wsubobject-linkage\""
      JOB_POOL_COMPILE vx_units)
  endif()
endfunction()
