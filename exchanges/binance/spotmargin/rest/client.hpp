#pragma once

// Binance's cross-margin REST client (market BinanceSpotMargin): margin
// orders checked against the symbol's filters (every order borrows as
// needed, "sideEffectType" MARGIN_BUY, unless the caller says otherwise),
// cancellation, open orders, wallet balances, symbol information and the
// depth snapshot, behind the venue interface and the unified one. It reads
// the spot exchange information and shares its cache entry with the spot
// client. Amending orders and positions are not offered.
// https://developers.binance.com/docs/margin_trading/trade

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "binance/common/rest.hpp"
#include "binance/spotmargin/rest/models.hpp"
#include "kit/unified_rest_adapter.hpp"

namespace vx_exchanges::binance::spotmargin::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using binance::rest::RequestLimits;
using binance::rest::RestConfig;
template <typename T>
using Result = binance::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::binance::spotmargin::rest::client";
inline constexpr std::string_view kListenKeyPath = "/sapi/v1/userDataStream";

// BinanceSpotMargin, /sapi/v1/margin/order, /sapi/v1/margin/openOrders.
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
    ent::Exchange exchange() const override { return ent::Exchange::BinanceSpotMargin; }
    std::string debug_string() const override { return state_debug_string(); }

    // --- the venue interface ------------------------------------------------
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    // Always refused: "BinanceSpotMargin does not support replace_order".
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest request) const;
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
        ent::order::CancelOrderRequest request) const;
    // Extra parameters are not sent.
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

} // namespace vx_exchanges::binance::spotmargin::rest::client
