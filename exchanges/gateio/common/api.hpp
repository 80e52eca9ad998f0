#pragma once

// The root of the Gate.io connector: the API families a client speaks, the
// host (and stream path) of each family, environment and connection kind,
// the client names, the symbol-info cache key and request URIs. Pure
// functions only.
// https://www.gate.io/docs/developers/apiv4/en/#api-overview

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kit/mode.hpp"
#include "vx_core/client/uri.hpp"
#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::gateio {

using vx_core::domain::exchanges::entities::Environment;

// The discriminant is the position. Spot also serves spot margin.
enum class API : std::uint8_t { InverseContract = 0, LinearContract = 1, Spot = 2, Option = 3 };

using kit::Mode;

// Bare host names: no scheme, port or trailing "/". The futures and options
// families share one REST host on Mainnet; on Testnet every family, spot
// included, is served by one test host (Gate.io's current one; it was
// fx-api-testnet.gateio.ws).
inline constexpr std::string_view kSpotRestHost = "api.gateio.ws";
inline constexpr std::string_view kFuturesRestHost = "fx-api.gateio.ws";
inline constexpr std::string_view kTestnetRestHost = "api-testnet.gateapi.io";

// "spot", "linear_contract", "inverse_contract", "option".
std::string_view family_text(API api) noexcept;
// "gateio-" and the family text: "gateio-spot".
std::string to_string(API api);
// The variant name: "LinearContract".
std::string_view debug_string(API api) noexcept;
using kit::to_string;

// The host (REST) or host and stream path, without scheme; a constant text.
// Refuses Demo ("not implemented: Demo environment is not supported on
// GateIO"). The spot streams of the test network are at
// ws-testnet.gate.com/v4/ws/spot.
std::expected<std::string_view, vx_core::utils::Error> base_url(API api, Environment environment, Mode mode);

// "gateio-option-websocket-public".
std::string get_api_name(API api, Mode mode);

// base_url, "_", the market's name, "_", the name:
// "api.gateio.ws_gate_io_spot_margin_symbol_info". Several markets share a
// host (spot and spot margin; futures and options), so the key names the
// market: each keeps its own converted records. Fails as base_url does.
std::expected<std::string, vx_core::utils::Error> get_cache_key(
    API api, Environment environment, Mode mode, vx_core::domain::exchanges::entities::Exchange market,
    std::string_view name);

// "https://" + host (after ZORVANE_HOST_OVERRIDES) + path, then "?" and the
// parameters in ascending key order when there are any. Keys and values
// are percent-encoded where a query needs it; what the URI carries is what
// the signer signs.
std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(
    std::string_view host, std::string_view path, const std::map<std::string, std::string>& params = {});

// The pair of a candle stream name "{interval}_{pair}": "4h_ETH_USDT" gives
// "ETH_USDT"; a name without "_" gives "".
std::string get_symbol_from_subscription(std::string_view name);

// The interval of such a name: 1m 5m 15m 30m 1h 4h 1d 7d. Refused: a name
// without "_" ("Invalid subscription"), 8h ("not yet implemented: 8h
// interval is not supported yet on GateIO"), any other ("internal error:
// entered unreachable code: Invalid interval").
std::expected<vx_core::domain::exchanges::entities::market::Interval, vx_core::utils::Error> derive_candle_interval(
    std::string_view name);

} // namespace vx_exchanges::gateio
