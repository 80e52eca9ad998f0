#include "kit/signed_send.hpp"

namespace vx_exchanges::kit {

void log_raw_response(std::string_view target, std::string_view operation,
                      const vx_core::client::rest::common::RestResponse& reply) {
    VX_DEBUG(target, "Raw response from [{}]: {}", operation, vx_core::client::rest::common::debug_string(reply));
}

} // namespace vx_exchanges::kit
