#pragma once

// The market collector: live candles, trades, order books and aggregated
// order books of a fixed set of exchange-market pairs, served in process.
// It holds one public market-data client and one REST client per pair;
// `start` hands back the caller's handle (MarketCollectorInteractor) and
// leaves a request loop running that takes subscriptions, asks the market
// aggregator for one merged stream per accepted subscription and forwards
// each stream into the data channel of its kind.
//
// Every subscription has its own stop, found by its keys: unsubscribing
// names keys, and the subscriptions holding them end (their other keys are
// released with them). A subscription whose stream ends releases its keys,
// so it can be asked for again. An element naming an exchange the collector
// has no client for is refused with a log line and recorded nowhere.

#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "market_collector/interactor.hpp"
#include "vx_core/domain/exchanges/aggregation/market_aggregator.hpp"
#include "vx_core/cache/cache.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"
#include "vx_core/utils/error.hpp"

namespace market_collector::market_collector {

inline constexpr std::string_view kTarget = "market_collector::market_collector";
// Entries of the symbol-information cache made when none is given.
inline constexpr std::size_t kDefaultCacheCapacity = 1000;

using MarketDataBox = std::unique_ptr<vx_core::domain::exchanges::market_data::UnifiedMarketData>;
using RestBox = std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;
using Clients = std::vector<std::pair<MarketDataBox, RestBox>>;

class MarketCollector {
public:
    // Builds both clients of every entry concurrently; fails with the first
    // failure in list order once every build has finished. The settings are
    // the market-data factory's, their defaults when absent.
    static boost::asio::awaitable<std::expected<MarketCollector, vx_core::utils::Error>> create(
        std::vector<vx_core::domain::exchanges::entities::ExchangeCredentials> exchanges,
        std::optional<vx_core::client::ws::models::SubscriptionOptions> subscription = std::nullopt,
        std::optional<vx_core::client::ws::models::ReconnectOptions> reconnect = std::nullopt,
        std::optional<vx_core::client::ws::models::HeartbeatOptions> heartbeat = std::nullopt,
        std::optional<vx_core::cache::SharedCache> cache = std::nullopt);

    // Over clients built elsewhere.
    explicit MarketCollector(Clients clients);

    // Spawns the request loop on the engine runtime and returns the handle.
    // The loop winds down once the last copy of the handle is gone.
    std::shared_ptr<interactor::MarketCollectorInteractor> start() &&;

    std::size_t client_count() const noexcept { return clients_ ? clients_->size() : 0; }

private:
    std::shared_ptr<const Clients> clients_;
    // Lost connections per client, counted for the clients `create` builds.
    std::shared_ptr<const std::vector<vx_core::domain::exchanges::market_aggregator::LostConnections>> lost_;
};

} // namespace market_collector::market_collector
