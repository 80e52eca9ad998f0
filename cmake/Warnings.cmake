set(ZORVANE_WARNING_FLAGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough -Wno-missing-field-initializers)
if(ZORVANE_WERROR)
  list(APPEND ZORVANE_WARNING_FLAGS -Werror)
endif()

add_library(zorvane_warnings INTERFACE)
target_compile_options(zorvane_warnings INTERFACE ${ZORVANE_WARNING_FLAGS})

# nanobind's headers trip -Wshadow and -Wpedantic; binding code keeps the rest.
set(ZORVANE_BINDING_WARNING_FLAGS ${ZORVANE_WARNING_FLAGS})
list(REMOVE_ITEM ZORVANE_BINDING_WARNING_FLAGS -Wshadow -Wpedantic)
add_library(zorvane_binding_warnings INTERFACE)
target_compile_options(zorvane_binding_warnings INTERFACE ${ZORVANE_BINDING_WARNING_FLAGS})

if(ZORVANE_SANITIZE)
  # Sanitizer instrumentation makes g++ 12 report false maybe-uninitialized
  # warnings inside the standard library.
  add_compile_options(-Wno-maybe-uninitialized)
  add_compile_options(-fsanitize=${ZORVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZORVANE_SANITIZE})
endif()
