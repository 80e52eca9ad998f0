#pragma once

// A venue's error object read from a reply. A reply that is no such object
// is a parsing error quoting a bounded excerpt of the body.

#include <expected>
#include <string>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::kit {

template <typename Body>
std::expected<Body, vx_core::domain::exchanges::common::ExchangeError> read_error_body(
    const vx_core::client::rest::common::RestResponse& response) {
    auto body = vx_core::json::from_str<Body>(response.content);
    if (!body) {
        return std::unexpected(vx_core::domain::exchanges::common::ExchangeError::parsing(
            "Unable to parse response.content: " + body.error().to_string() + "\n" +
            vx_core::client::rest::common::body_excerpt(response.content)));
    }
    return std::move(*body);
}

} // namespace vx_exchanges::kit
