# A profile-guided build takes two builds and a run in between
# (scripts/build-release.sh): "generate" builds instrumented code that writes
# its profile into ZORVANE_PROFILE_DIR as it runs, "use" compiles with that
# profile. Object paths in the profile are kept relative to the build folder,
# so the second build may live elsewhere (a wheel's build folder).
set(ZORVANE_PROFILE "" CACHE STRING "Profile-guided build pass: generate, use, or empty for none")
set(ZORVANE_PROFILE_DIR "" CACHE PATH "The profile a profile-guided build writes (generate) or reads (use)")
set_property(CACHE ZORVANE_PROFILE PROPERTY STRINGS "" generate use)

if(ZORVANE_PROFILE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "ZORVANE_PROFILE needs GCC; this build uses ${CMAKE_CXX_COMPILER_ID}")
  endif()
  if(NOT IS_ABSOLUTE "${ZORVANE_PROFILE_DIR}")
    message(FATAL_ERROR "ZORVANE_PROFILE_DIR must be an absolute path, got '${ZORVANE_PROFILE_DIR}'")
  endif()
  if(ZORVANE_PROFILE STREQUAL "generate")
    # Atomic counters: the engine's threads count the same functions at once.
    add_compile_options(-fprofile-generate=${ZORVANE_PROFILE_DIR} -fprofile-update=atomic
                        -fprofile-prefix-path=${CMAKE_BINARY_DIR})
    add_link_options(-fprofile-generate=${ZORVANE_PROFILE_DIR})
  elseif(ZORVANE_PROFILE STREQUAL "use")
    if(NOT IS_DIRECTORY "${ZORVANE_PROFILE_DIR}")
      message(FATAL_ERROR "ZORVANE_PROFILE_DIR '${ZORVANE_PROFILE_DIR}' holds no profile: run the generate pass first")
    endif()
    # Code the training run never reached is optimised as without a profile,
    # not for size as code known to be cold would be. A function edited since
    # the training is built without its counts, with a warning.
    add_compile_options(-fprofile-use=${ZORVANE_PROFILE_DIR} -fprofile-partial-training
                        -fprofile-prefix-path=${CMAKE_BINARY_DIR} -Wno-missing-profile
                        -Wno-error=coverage-mismatch)
  else()
    message(FATAL_ERROR "ZORVANE_PROFILE must be generate, use or empty, got '${ZORVANE_PROFILE}'")
  endif()
endif()
