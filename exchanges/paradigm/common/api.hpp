#pragma once

// The root of the Paradigm connector: its one API family (future spreads),
// the hosts per environment and connection kind, the connection names, the
// strategy-catalogue cache key and request URIs. Pure functions only.
// Paradigm serves Mainnet and Testnet; Demo is refused.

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

namespace vx_exchanges::paradigm {

using vx_core::domain::exchanges::entities::Environment;

enum class API : std::uint8_t { FutureSpreadDashboard = 0 };
using kit::Mode;

// Future spreads live under paradigm.co, apart from Paradigm's RFQ and order
// book products; the stream has a host of its own.
inline constexpr std::string_view kMainnetRestHost = "api.fs.prod.paradigm.co";
inline constexpr std::string_view kTestnetRestHost = "api.fs.testnet.paradigm.co";
inline constexpr std::string_view kMainnetStreamHost = "ws.api.fs.prod.paradigm.co";
inline constexpr std::string_view kTestnetStreamHost = "ws.api.fs.testnet.paradigm.co";

// "paradigm-future_spread_dashboard"
std::string to_string(API api);
// "FutureSpreadDashboard"
std::string_view debug_string(API api);
using kit::to_string;

// The host of the environment and kind (both stream kinds share one); Demo
// fails with "not implemented: Demo environment is not supported on Paradigm".
std::expected<std::string_view, vx_core::utils::Error> base_url(API api, Environment environment, Mode mode);

// "paradigm-future_spread_dashboard-rest" and the like.
std::string get_api_name(API api, Mode mode);

// The host, "_", the suffix.
std::expected<std::string, vx_core::utils::Error> get_cache_key(Environment environment, Mode mode,
                                                                std::string_view suffix);

// "https://" + host + path and the parameters in ascending key order; no
// query without parameters.
std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(
    std::string_view host, std::string_view path, const std::optional<std::map<std::string, std::string>>& params);

} // namespace vx_exchanges::paradigm
