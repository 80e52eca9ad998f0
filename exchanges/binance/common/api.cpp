#include "binance/common/api.hpp"

#include <array>
#include <cctype>

#include "kit/signed_query.hpp"

namespace vx_exchanges::binance {

namespace {

struct Hosts {
    std::string_view word;
    std::string_view debug;
    // [mainnet, testnet] x [rest, market data, order books, user data]
    std::array<std::array<std::string_view, 4>, 2> by_env;
};

// Binance's hosts per environment: its REST and stream OpenAPI schemas
// (developers.binance.com/en/docs/catalog/...: servers) name
// testnet.binancefuture.com for USD-M, COIN-M and options REST,
// dstream.binancefuture.com for COIN-M streams and fstream.binancefuture.com
// for USD-M and options streams, which the latter split by kind
// (/market, /public, /private) on both hosts.
constexpr std::array<Hosts, 4> kHosts{{
    {"inverse_contract", "InverseContract",
     {{{"dapi.binance.com", "dstream.binance.com/ws", "dstream.binance.com/ws", "dstream.binance.com/ws"},
       {"testnet.binancefuture.com", "dstream.binancefuture.com/ws", "dstream.binancefuture.com/ws",
        "dstream.binancefuture.com/ws"}}}},
    {"linear_contract", "LinearContract",
     {{{"fapi.binance.com", "fstream.binance.com/market/ws", "fstream.binance.com/public/ws",
        "fstream.binance.com/private/ws"},
       {"testnet.binancefuture.com", "fstream.binancefuture.com/market/ws", "fstream.binancefuture.com/public/ws",
        "fstream.binancefuture.com/private/ws"}}}},
    {"spot", "Spot",
     {{{"api.binance.com", "stream.binance.com:443/ws", "stream.binance.com:443/ws", "stream.binance.com:443/ws"},
       {"testnet.binance.vision", "testnet.binance.vision/ws", "testnet.binance.vision/ws",
        "testnet.binance.vision/ws"}}}},
    {"option", "Option",
     {{{"eapi.binance.com", "fstream.binance.com/market/ws", "fstream.binance.com/public/ws",
        "fstream.binance.com/private/ws"},
       {"testnet.binancefuture.com", "fstream.binancefuture.com/market/ws", "fstream.binancefuture.com/public/ws",
        "fstream.binancefuture.com/private/ws"}}}},
}};

// One host of the table: column 0 REST, 1 + a stream route.
std::expected<std::string_view, vx_core::utils::Error> host_of(API api, Environment environment, std::size_t column) {
    std::size_t env = 0;
    switch (environment) {
    case Environment::Mainnet: env = 0; break;
    case Environment::Testnet: env = 1; break;
    default:
        return std::unexpected(vx_core::utils::Error("not implemented: Demo environment is not supported on Binance"));
    }
    return kHosts[static_cast<std::size_t>(api)].by_env[env][column];
}

} // namespace

std::string to_string(API api) { return "binance-" + std::string(kHosts[static_cast<std::size_t>(api)].word); }

std::string_view debug_string(API api) noexcept { return kHosts[static_cast<std::size_t>(api)].debug; }

std::expected<std::string_view, vx_core::utils::Error> base_url(API api, Environment environment, bool stream) {
    return stream ? stream_url(api, environment, StreamRoute::Market) : host_of(api, environment, 0);
}

std::expected<std::string_view, vx_core::utils::Error> ws_api_url(Environment environment) {
    switch (environment) {
    case Environment::Mainnet: return "ws-api.binance.com:443/ws-api/v3";
    case Environment::Testnet: return "ws-api.testnet.binance.vision/ws-api/v3";
    default:
        return std::unexpected(vx_core::utils::Error("not implemented: Demo environment is not supported on Binance"));
    }
}

std::expected<std::string_view, vx_core::utils::Error> stream_url(API api, Environment environment,
                                                                  StreamRoute route) {
    return host_of(api, environment, 1 + static_cast<std::size_t>(route));
}

std::string get_api_name(API api, Mode mode) { return to_string(api) + "-" + std::string(to_string(mode)); }

std::expected<std::string, vx_core::utils::Error> get_cache_key(API api, Environment environment, bool stream,
                                                                std::string_view key) {
    auto host = base_url(api, environment, stream);
    if (!host)
        return std::unexpected(std::move(host.error()));
    std::string out(*host);
    out.append("_").append(key);
    return out;
}

std::string construct_depth_topic(vx_core::domain::exchanges::entities::Exchange, std::string_view symbol,
                                  std::optional<std::string_view>, std::optional<std::string_view> speed) {
    std::string topic;
    topic.reserve(symbol.size() + 16);
    for (const char c : symbol)
        topic.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    topic.append("@depth@");
    topic.append(speed ? *speed : std::string_view("100"));
    topic.append("ms");
    return topic;
}

std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(std::string_view host, std::string_view path,
                                                                     std::map<std::string, std::string>& params,
                                                                     const kit::HmacSha256Key& key, bool sign,
                                                                     bool timestamp, Clock clock) {
    if (timestamp)
        params.insert_or_assign("timestamp", std::to_string(clock()));
    return kit::signed_query_uri(host, path, params, sign ? &key : nullptr, "signature");
}

} // namespace vx_exchanges::binance
