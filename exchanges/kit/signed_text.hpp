#pragma once

// The text that venues signing "timestamp + method + request path + payload"
// (OKX, KuCoin) put under their HMAC: the timestamp, the method word, the
// path ("/" when empty), then the body exactly as sent for POST, PUT and
// PATCH, or "?" and the query exactly as sent for GET and DELETE when there
// is one.

#include <string>
#include <string_view>

#include "vx_core/client/rest/common.hpp"

namespace vx_exchanges::kit {

std::string timestamp_method_path_payload(std::string_view timestamp, vx_core::client::rest::common::HTTPMethod method,
                                          std::string_view path, std::string_view query, std::string_view body);

} // namespace vx_exchanges::kit
