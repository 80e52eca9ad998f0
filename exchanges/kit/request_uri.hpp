#pragma once

// A request URI on a venue host: "https://", the host after
// ZORVANE_HOST_OVERRIDES, the path, then "?" and the query pairs in
// ascending key order when there are any (percent-encoded where a query
// needs it). What the URI carries is exactly what a signer signs and what is
// sent.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kit/signed_send.hpp"
#include "vx_core/client/uri.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kit {

// The path followed by one segment, percent-encoded (all but letters,
// digits and "-_.~") so that no id can change the path:
// path_with_segment("/api/v1/orders/", "a/b") is "/api/v1/orders/a%2Fb".
std::string path_with_segment(std::string_view path, std::string_view segment);

std::expected<vx_core::client::Uri, vx_core::utils::Error> request_uri(std::string_view host, std::string_view path,
                                                                       const std::optional<Query>& query = std::nullopt);

} // namespace vx_exchanges::kit
