#pragma once

// The root of the KuCoin connector: the API families a client speaks, the
// REST host of each family and environment, the client names, the
// symbol-info cache key and request URIs. Pure functions only.
// https://www.kucoin.com/docs/basic-info/base-url
// https://www.kucoin.com/docs/basic-info/sandbox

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

namespace vx_exchanges::kucoin {

using vx_core::domain::exchanges::entities::Environment;

// The discriminant is the position. Spot also serves spot margin.
enum class API : std::uint8_t { InverseContract = 0, LinearContract = 1, Spot = 2 };

using kit::Mode;

// Bare host names: no scheme, port or trailing "/". Testnet and Demo both
// go to KuCoin's sandbox; the two futures families share their hosts.
inline constexpr std::string_view kSpotHost = "api.kucoin.com";
inline constexpr std::string_view kFuturesHost = "api-futures.kucoin.com";
inline constexpr std::string_view kSpotSandboxHost = "openapi-sandbox.kucoin.com";
inline constexpr std::string_view kFuturesSandboxHost = "api-sandbox-futures.kucoin.com";

// "inverse_contract", "linear_contract", "spot".
std::string_view family_text(API api) noexcept;
// "kucoin-" and the family text: "kucoin-spot".
std::string to_string(API api);
// The variant name: "LinearContract".
std::string_view debug_string(API api) noexcept;
using kit::to_string;

// The REST host of the family in the environment, whatever the mode (the
// streams learn their addresses from the token reply, asked of this host).
// Every environment is served.
std::string_view base_url(API api, Environment environment, Mode mode) noexcept;

// "kucoin-linear_contract-websocket-private".
std::string get_api_name(API api, Mode mode);

// base_url, "_", the family text, "_", the name:
// "api.kucoin.com_spot_symbol_info". Spot and spot margin share theirs; the
// two futures families share a host, so the key names the family and each
// keeps its own contracts.
std::string get_cache_key(API api, Environment environment, Mode mode, std::string_view name);

// "https://" + host (after ZORVANE_HOST_OVERRIDES) + path, then, when
// `include_query` holds and there are parameters, "?" and the parameters in
// ascending key order, percent-encoded where a query needs it. What the URI
// carries is what the signer signs.
std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(
    std::string_view host, std::string_view path, const std::map<std::string, std::string>& params = {},
    bool include_query = true);

} // namespace vx_exchanges::kucoin
