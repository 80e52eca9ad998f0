#pragma once

// The root of the Binance connector: the markets a client speaks, the host
// of each market, environment and connection kind, the client names, the
// symbol-info cache key, the depth-stream topic and the request address of
// every REST call (the query, then "timestamp" and the HMAC-SHA256
// "signature" of the exact query text sent). Pure functions only.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/general-api-information
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/endpoint-security-type

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kit/mode.hpp"
#include "kit/hmac_sha256.hpp"
#include "vx_core/client/uri.hpp"
#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::binance {

using vx_core::domain::exchanges::entities::Environment;

// The discriminant is the position. Spot also serves the cross-margin clients.
enum class API : std::uint8_t { InverseContract = 0, LinearContract = 1, Spot = 2, Option = 3 };

using kit::Mode;

// "binance-" and the market word: "binance-spot", "binance-linear_contract".
std::string to_string(API api);
// The variant name: "LinearContract".
std::string_view debug_string(API api) noexcept;
using kit::to_string;

// The REST host, or (stream) the market-data stream host with its path,
// without scheme. On the test network USD-M, COIN-M and options share the
// REST host testnet.binancefuture.com.
// Demo has no host on any market and fails with "not implemented: Demo
// environment is not supported on Binance".
std::expected<std::string_view, vx_core::utils::Error> base_url(API api, Environment environment, bool stream);

// The WebSocket API's host and path, without scheme, which serves the spot
// and margin accounts' user data: "ws-api.binance.com:443/ws-api/v3", on
// the Spot Test Network "ws-api.testnet.binance.vision/ws-api/v3". Fails as
// base_url for Demo.
// https://developers.binance.com/docs/binance-spot-api-docs/websocket-api/general-api-information
std::expected<std::string_view, vx_core::utils::Error> ws_api_url(Environment environment);

// Where a stream connection of the market goes: market data (trades,
// klines, mark prices, tickers), the order books, or the account's
// user-data stream. Binance's USD-M streams take each kind on a path of its
// own (/market, /public, /private) of fstream.binance.com since 2026-03-06,
// the old "/ws" address retired on 2026-04-23, and of its test network
// fstream.binancefuture.com alike; the options streams moved there from
// nbstream.binance.com/eoptions. Elsewhere every kind is the market's
// stream address (base_url).
enum class StreamRoute : std::uint8_t { Market = 0, Book = 1, Private = 2 };
std::expected<std::string_view, vx_core::utils::Error> stream_url(API api, Environment environment, StreamRoute route);

// "binance-option-websocket-public".
std::string get_api_name(API api, Mode mode);

// base_url, "_", the key: "api.binance.com_symbol_info". Fails as base_url.
std::expected<std::string, vx_core::utils::Error> get_cache_key(API api, Environment environment, bool stream,
                                                                std::string_view key);

// "btcusdt@depth@100ms", or with the given speed "btcusdt@depth@1000ms";
// the depth never changes the topic (books take their depth from a snapshot).
std::string construct_depth_topic(vx_core::domain::exchanges::entities::Exchange exchange, std::string_view symbol,
                                  std::optional<std::string_view> depth, std::optional<std::string_view> speed);

// The clock of request timestamps, epoch milliseconds; tests fix it.
using Clock = std::uint64_t (*)() noexcept;

// "https://" + host + path, then the parameters in ascending key order.
// With `timestamp` the current time is stored in `params` under "timestamp"
// first (replacing any value there; the caller's map keeps it). With `sign`
// the HMAC-SHA256 of the query text exactly as it goes on the wire is
// appended last as "signature" (64 lower-case hex digits). Keys and values
// are percent-encoded where a query needs it, and the signature covers the
// encoded text.
std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(
    std::string_view host, std::string_view path, std::map<std::string, std::string>& params,
    const kit::HmacSha256Key& key, bool sign, bool timestamp,
    Clock clock = &vx_core::utils::time::get_current_milliseconds);

} // namespace vx_exchanges::binance
