#include "kit/testing/next.hpp"

namespace vx_exchanges::kit::testing {

#define VX_KIT_TESTING_MAKE_NEXT(T)                                                                                    \
    template std::optional<T> next<T>(vx_core::sync::mpsc::Receiver<T>&, std::chrono::milliseconds);
VX_KIT_TESTING_UNIFIED_RECORDS(VX_KIT_TESTING_MAKE_NEXT)
#undef VX_KIT_TESTING_MAKE_NEXT

} // namespace vx_exchanges::kit::testing
