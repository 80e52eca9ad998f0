#pragma once

// The root of the OKX connector: the markets a client serves, the hosts of
// each environment and connection kind, the connection names, the
// symbol-info cache key, the demo-trading header value, the client order id
// rule and the candle channels. Pure functions only.
// Hosts: https://www.okx.com/docs-v5/en/#overview-production-trading-services
// Demo trading: https://www.okx.com/docs-v5/en/#overview-demo-trading-services

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kit/mode.hpp"
#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::okx {

using vx_core::domain::exchanges::entities::Environment;

// The market a client serves; spot margin uses Spot (OKX has no margin market).
enum class API : std::uint8_t { InverseContract = 0, LinearContract = 1, Spot = 2, Option = 3 };
using kit::Mode;

// Bare host names: no scheme, port or path.
inline constexpr std::string_view kMainnetRestHost = "aws.okx.com";
inline constexpr std::string_view kGeneralRestHost = "www.okx.com";
inline constexpr std::string_view kMainnetStreamHost = "wsaws.okx.com";
inline constexpr std::string_view kDemoStreamHost = "wspap.okx.com";

inline constexpr std::string_view kTestnetRefused = "not implemented: Testnet is not supported on OKX";

// "okx-spot", "okx-linear_contract", "okx-inverse_contract", "okx-option".
std::string to_string(API api);
// The variant name: "LinearContract".
std::string_view debug_string(API api) noexcept;
using kit::to_string;

// The host (REST) or host, port and stream path (streams), without scheme.
// Every market shares the hosts. Testnet has a REST host (its requests are
// refused when signed) and no stream host.
std::expected<std::string_view, vx_core::utils::Error> base_url(API api, Environment environment, Mode mode);

// The host, port and path of the business stream ("/ws/v5/business"),
// without scheme: candles, and once logged in with the private stream's
// key the account's algo orders ("orders-algo"). Testnet is refused.
// https://www.okx.com/docs-v5/en/#overview-production-trading-services
std::expected<std::string_view, vx_core::utils::Error> business_url(Environment environment);

// The address, "_", the market's name, "_", the suffix: the markets keep
// their instruments apart in a shared cache (spot and spot margin share
// theirs, both being Spot).
std::expected<std::string, vx_core::utils::Error> get_cache_key(API api, Environment environment, Mode mode,
                                                                std::string_view suffix);

// "x-simulated-trading": "0" on Mainnet, "1" on Demo; Testnet is refused.
std::expected<std::string_view, vx_core::utils::Error> env_to_header_value(Environment environment);

// "okx-spot-websocket-public".
std::string get_api_name(API api, Mode mode);

// One to 32 ASCII letters and digits; anything else is refused before a
// request is sent.
std::expected<void, vx_core::utils::Error> validate_client_order_id(std::string_view id);

// The interval of a candle channel ("candle1m", "candle1Dutc", and OKX's
// three-day "candle3D"); any other name is an invalid topic.
std::expected<vx_core::domain::exchanges::entities::market::Interval, vx_core::utils::Error> derive_candle_interval(
    std::string_view channel);

} // namespace vx_exchanges::okx
