#pragma once

// Bybit's version-5 REST clients of the spot market (category "spot",
// family SpotV5): the spot client (BybitSpot) and the spot-margin client
// (BybitSpotMargin, spotmargin/rest) are one implementation that differs in
// the market value, the log target and the margin flag of every order.
// Positions are not served here, and an order is replaced by a cancel and a
// new order (spot has no amend).
// https://bybit-exchange.github.io/docs/v5/order/create-order

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/models/open_orders.hpp"
#include "bybit/common/models/order_result.hpp"
#include "bybit/common/models/spot_symbol.hpp"
#include "bybit/common/v5_rest.hpp"

namespace vx_exchanges::bybit::spot::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using v5::RequestLimits;
using v5::RestConfig;
template <typename T>
using Result = v5::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::bybit::spot::rest::client";

// The market of this client: SpotV5, "spot", BybitSpot, 5000 ms, the flat
// error hook.
const v5::Market& market() noexcept;

// What the spot and spot-margin clients share: every operation.
class SpotFamilyClient : public v5::MarketClient<SpotFamilyClient, models::GetSpotSymbolData> {
public:
    // `margin`: every order carries "isLeverage" 1, and "auto_borrow" and
    // "auto_repay" pass as plain text.
    SpotFamilyClient(const v5::Market& market, bool margin, v5::Parts<models::GetSpotSymbolData> parts);

    // --- the venue interface (the rest: v5::MarketClient) --------------------
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    // Cancels the old order, then places a new one ("new_client_order_id" is
    // required; "order_type" "market" makes it a market order).
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest request) const;
    // Always refused.
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;

private:
    bool margin_;
};

class Client final : public SpotFamilyClient {
public:
    // Builds the signer (5000 ms unless configured), the REST client and the
    // symbol maps: from the shared cache entry of the spot family (shared
    // with spot margin), or with one instruments request whose list is then
    // stored there. Fails for Demo before anything is sent.
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    explicit Client(v5::Parts<models::GetSpotSymbolData> parts)
        : SpotFamilyClient(market(), false, std::move(parts)) {}
};

// GET /v5/market/instruments-info with category spot: one page.
boost::asio::awaitable<Result<models::GetSpotSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params);

// The construction of a spot-family client of the given market.
template <typename C>
boost::asio::awaitable<Result<std::unique_ptr<C>>> create_spot_family(const v5::Market& market, RestConfig config,
                                                                      RequestLimits limits) {
    return v5::create_client<C, models::GetSpotSymbolResult>(
        market, std::move(config), limits,
        [&market](std::string_view base, const v5::RestClient& rest) {
            return v5::get_symbol_list<models::GetSpotSymbolResult>(market, base, rest, std::nullopt, std::nullopt);
        },
        [](const models::GetSpotSymbolData& data) { return data.base_coin + data.quote_coin; });
}

} // namespace vx_exchanges::bybit::spot::rest::client

// Made once, in client.cpp, not in every unit that holds a client.
extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::bybit::spot::rest::client::SpotFamilyClient>;
extern template class vx_exchanges::bybit::v5::MarketClient<vx_exchanges::bybit::spot::rest::client::SpotFamilyClient, vx_exchanges::bybit::models::GetSpotSymbolData>;
