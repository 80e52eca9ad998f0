#include "kit/signed_send.hpp"

namespace vx_exchanges::kit {

void log_raw_response(std::string_view target, std::string_view operation,
                      const vx_core::client::rest::common::RestResponse& reply) {
    VX_DEBUG(target, "Raw response from [{}]: {}", operation, vx_core::client::rest::common::debug_string(reply));
}

void log_raw_response(std::string_view target, vx_core::client::rest::common::Operation operation,
                      const vx_core::client::rest::common::RestResponse& reply) {
    if (!operation.bodies_are_secret()) {
        log_raw_response(target, operation.name(), reply);
        return;
    }
    VX_DEBUG(target, "Raw response from [{}]: {}", operation.name(),
             vx_core::client::rest::common::debug_string_without_content(reply));
}

} // namespace vx_exchanges::kit
