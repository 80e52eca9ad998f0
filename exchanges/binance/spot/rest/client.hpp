#pragma once

// Binance's spot REST client (market BinanceSpot): orders checked against
// the symbol's filters, cancellation, open orders, wallet balances, symbol
// information and the depth snapshot, behind the venue interface and the
// unified one. Amending orders and positions are not offered on spot.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "binance/common/rest.hpp"
#include "binance/spot/rest/models.hpp"
#include "kit/unified_rest_adapter.hpp"

namespace vx_exchanges::binance::spot::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using binance::rest::RequestLimits;
using binance::rest::RestConfig;
template <typename T>
using Result = binance::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::binance::spot::rest::client";
inline constexpr std::string_view kListenKeyPath = "/api/v3/userDataStream";

// BinanceSpot, /api/v3/order, /api/v3/openOrders.
const binance::rest::Market& market() noexcept;

class Client final : public kit::UnifiedRestAdapter<Client>, public binance::rest::ClientState {
public:
    // Builds the signer (5000 ms unless configured), the REST client and the
    // symbol maps: from the shared cache, or with one exchange-information
    // request whose record is then stored there. Fails for Demo before
    // anything is asked. `limits` are the generic client's (tests shorten them).
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    explicit Client(binance::rest::Parts parts) : ClientState(market(), std::move(parts)) {}

    // --- BaseClient -------------------------------------------------------
    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return client_id_; }
    ent::Exchange exchange() const override { return ent::Exchange::BinanceSpot; }
    std::string debug_string() const override { return state_debug_string(); }

    // --- the venue interface ------------------------------------------------
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    // Always refused: "BinanceSpot does not support replace_order".
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest request) const;
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
        ent::order::CancelOrderRequest request) const;
    // "orderId", "startTime", "endTime", "orderLinkId" and "limit" (1 to
    // 1000) of the extra parameters are passed on; the rest are dropped.
    boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<models::GetOrderResult>>>> get_open_orders(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    // Always refused: "Rest API does not support get open positions!".
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    using ClientState::cancel_all_orders;
    using ClientState::get_account_balance;
    using ClientState::get_order_book_snapshot;
    using ClientState::get_symbol_info;
};

} // namespace vx_exchanges::binance::spot::rest::client
