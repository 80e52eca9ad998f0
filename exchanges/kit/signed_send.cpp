#include "kit/signed_send.hpp"

namespace vx_exchanges::kit {

void log_raw_response(std::string_view target, const vx_core::client::rest::common::Operation& operation,
                      const vx_core::client::rest::common::RestResponse& reply) {
    namespace common = vx_core::client::rest::common;
    VX_DEBUG(target, "Raw response from [{}]: {}", operation.name(),
             operation.bodies_are_secret() ? common::debug_string_without_content(reply)
                                           : common::debug_string(reply));
}

} // namespace vx_exchanges::kit
