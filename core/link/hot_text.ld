/* The hot code a profiled build groups (.text.hot) in an output section of
   its own, marked at both ends for vx_core/runtime/hot_text.hpp; the rest of
   the default layout stays as it is. */
SECTIONS
{
  .text.hot :
  {
    PROVIDE_HIDDEN(__zorvane_hot_text_begin = .);
    *(.text.hot .text.hot.*)
    PROVIDE_HIDDEN(__zorvane_hot_text_end = .);
  }
}
INSERT BEFORE .text;
