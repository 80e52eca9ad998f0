#pragma once

// Paradigm's future-spread REST client (market ParadigmFutureSpreadDashboard).
// Paradigm trades spread strategies, not pairs: the client loads the
// strategy catalogue once (from the shared cache, or page by page following
// the venue's cursor, then stored there) and a new order names its strategy
// by the extra parameter "strategy_name"; an order-book snapshot by
// "strategy_id". Orders are addressed by the venue's id only. Positions and
// balances are not offered. Paging stops at the first page without a next
// cursor (an empty one counts as none) and fails after kMaxPages pages.
// Paradigm API documentation: future spreads, /v1/fs/strategies and /v1/fs/orders.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/signed_send.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "paradigm/common/api.hpp"
#include "paradigm/common/error.hpp"
#include "paradigm/common/headers_builder.hpp"
#include "paradigm/common/models/orders.hpp"
#include "paradigm/common/models/strategies.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"

namespace vx_exchanges::paradigm::future_spread_dashboard::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using RestConfig = vx_core::domain::exchanges::config::RestConfigCachedWithAPI<std::string, std::string>;
using RequestLimits = vx_core::client::rest::common::RequestLimits;
using RestClient = vx_core::client::rest::exchange_client::ExchangeClient<error::ErrorHandlerParadigm,
                                                                          headers_builder::HeaderBuilderParadigm>;
template <typename T>
using Result = kit::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::paradigm::future_spread_dashboard::rest::client";
inline constexpr ent::Exchange kExchange = ent::Exchange::ParadigmFutureSpreadDashboard;
// A catalogue or order list longer than this many pages is refused rather
// than followed for ever (a venue repeating its cursor).
inline constexpr std::size_t kMaxPages = 100;

class Client final : public kit::UnifiedRestAdapter<Client> {
public:
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    Client(RestClient rest_client, std::string base_url, std::string client_id, models::Strategies strategies)
        : rest_client_(std::move(rest_client)),
          base_url_(std::move(base_url)),
          client_id_(std::move(client_id)),
          strategies_(std::move(strategies)) {}

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return client_id_; }
    ent::Exchange exchange() const override { return kExchange; }
    std::string debug_string() const override;

    // The body of a new order, or the refusal made before sending.
    Result<kit::Body> order_body(const ent::order::OrderRequest& request) const;

    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest request) const;
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
        ent::order::CancelOrderRequest request) const;
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest request) const;
    boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<models::OrderResult>>>> get_open_orders(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins) const;
    boost::asio::awaitable<Result<vx_core::domain::exchanges::SymbolInfoMap>> get_symbol_info(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(
        ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> params) const;

    // The venue's own snapshot of a strategy's book (for the streams).
    boost::asio::awaitable<Result<models::OrderBookSnapshot>> get_order_book(std::string strategy_id) const;
    // A copy of the catalogue loaded at construction; sends nothing.
    models::Strategies get_strategies() const { return strategies_; }

private:
    boost::asio::awaitable<Result<models::OrderBookSnapshot>> book_of(std::string strategy_id,
                                                                      kit::OperationLabels labels) const;

    RestClient rest_client_;
    std::string base_url_;
    std::string client_id_;
    models::Strategies strategies_;
};

// Every page of GET /v1/fs/strategies, joined in page order.
boost::asio::awaitable<Result<models::Strategies>> get_strategies(std::string_view base_url,
                                                                  const RestClient& rest_client);

} // namespace vx_exchanges::paradigm::future_spread_dashboard::rest::client

// Made once, in client.cpp, not in every unit that holds a client.
extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::paradigm::future_spread_dashboard::rest::client::Client>;
