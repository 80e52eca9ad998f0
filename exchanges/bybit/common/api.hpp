#pragma once

// The root of the Bybit connector: the API families a client speaks, the
// address of each family, environment and connection kind, the connection
// names, the symbol-info cache key and request URIs. Pure functions only.
// Addresses: https://bybit-exchange.github.io/docs/v5/guide (integration guidance).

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

namespace vx_exchanges::bybit {

using vx_core::domain::exchanges::entities::Environment;

// The discriminant is the position; the version-3 and version-5 families
// sign with headers, the legacy ones do not.
enum class API : std::uint8_t {
    AccountAsset = 0,
    InverseContract = 1,
    LinearContract = 2,
    Spot = 3,
    V3 = 4,
    LinearCopyTrade = 5,
    V5 = 6,
    SpotV5 = 7,
    LinearV5 = 8,
    InverseV5 = 9,
    OptionV5 = 10,
};

using kit::Mode;

// Bare host names: no scheme, port or trailing "/".
inline constexpr std::string_view kMainnetRestHost = "api.bybit.com";
inline constexpr std::string_view kTestnetRestHost = "api-testnet.bybit.com";
inline constexpr std::string_view kMainnetStreamHost = "stream.bybit.com";
inline constexpr std::string_view kTestnetStreamHost = "stream-testnet.bybit.com";

// "bybit-" and the family's snake-case name: "bybit-linear_v5".
std::string to_string(API api);
// The variant name: "LinearV5".
std::string_view debug_string(API api) noexcept;
using kit::to_string;

// Whether requests of the family carry Bybit's authentication headers.
bool signs_with_headers(API api) noexcept;

// The host (REST) or host and stream path, without scheme; a constant text.
// Fails with "not implemented: Demo environment is not supported on Bybit"
// for any environment but Mainnet and Testnet, whatever the family, and
// with "not yet implemented" for a family and kind that have no address.
std::expected<std::string_view, vx_core::utils::Error> base_url(API api, Environment environment, Mode mode);

// "bybit-spot_v5-websocket-private".
std::string get_api_name(API api, Mode mode);

// The name, "_", the address, "_", the suffix; fails as base_url does.
std::expected<std::string, vx_core::utils::Error> get_cache_key(API api, Environment environment, Mode mode,
                                                                std::string_view suffix);

// The part after the last "."; the whole topic when it has none.
std::string get_symbol_from_topic(std::string topic);

// "https://" + host + path, then "?" and the parameters in ascending key
// order when there are any. Keys and values are percent-encoded where a
// query needs it; what the URI carries is what the signer signs.
std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(
    std::string_view host, std::string_view path, const std::optional<std::map<std::string, std::string>>& params);

} // namespace vx_exchanges::bybit
