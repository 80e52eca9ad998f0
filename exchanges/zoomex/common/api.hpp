#pragma once

// The root of the Zoomex connector: its two contract families, the venue's
// addresses per environment and connection kind, the symbol-info cache key
// and unsigned request URIs. Pure functions only. Zoomex has no demo
// environment; every address of Demo is refused.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kit/mode.hpp"
#include "vx_core/client/uri.hpp"
#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::zoomex {

using vx_core::domain::exchanges::entities::Environment;

enum class API : std::uint8_t { InverseContract = 0, LinearContract = 1 };
using kit::Mode;

inline constexpr std::string_view kMainnetRestHost = "openapi.zoomex.com";
inline constexpr std::string_view kTestnetRestHost = "openapi-testnet.zoomex.com";
inline constexpr std::string_view kMainnetStreamHost = "stream.zoomex.com";
inline constexpr std::string_view kTestnetStreamHost = "stream-testnet.zoomex.com";

// "zoomex-inverse_contract", "zoomex-linear_contract".
std::string to_string(API api);
// "InverseContract", "LinearContract".
std::string_view debug_string(API api);

// The REST host of the environment (the same for both families), or the
// stream host with its path: "/v3/private" for the private channel of both
// families, "/v5/public/linear" or "/v5/public/inverse" for the public ones.
// Demo fails with "not implemented: Demo environment is not supported on
// Zoomex".
std::expected<std::string, vx_core::utils::Error> base_url(API api, Environment environment, Mode mode);

// The REST host of the environment: base_url(.., Mode::Rest) of either family.
std::expected<std::string, vx_core::utils::Error> rest_host(Environment environment);
// The private stream's host and path of the environment, either family's.
std::expected<std::string, vx_core::utils::Error> private_stream_host(Environment environment);

// The address, "_", the suffix.
std::expected<std::string, vx_core::utils::Error> get_cache_key(API api, Environment environment, Mode mode,
                                                                std::string_view suffix);

// "https://" + host + path and the parameters in ascending key order; no
// query without parameters. Unsigned.
std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(
    std::string_view host, std::string_view path, const std::optional<std::map<std::string, std::string>>& params);

} // namespace vx_exchanges::zoomex
