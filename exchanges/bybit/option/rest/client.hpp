#pragma once

// Bybit's version-5 REST client for options (category "option", family
// OptionV5, market BybitOption). A pair names an option through the extra
// parameters "option_delivery_date" (epoch milliseconds), "option_price"
// and "option_type": BTC/USDT with 29 Dec 2023, 40000, call is
// BTC-29DEC23-40000-C.
// https://bybit-exchange.github.io/docs/v5/order/create-order

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/models/open_orders.hpp"
#include "bybit/common/models/option_symbol.hpp"
#include "bybit/common/models/order_result.hpp"
#include "bybit/common/v5_rest.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"

namespace vx_exchanges::bybit::option::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using v5::RequestLimits;
using v5::RestConfig;
template <typename T>
using Result = v5::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::bybit::option::rest::client";

// The market of this client: OptionV5, "option", BybitOption, 15000 ms,
// symbols in the option form.
const v5::Market& market() noexcept;

// The Bybit symbol of the option a pair and the three option parameters
// name (BTC-29DEC23-40000-C); the pair's quote is not used.
std::string option_symbol(const ent::CurrencyPair& pair, const std::optional<ent::order::ExtraParams>& params);

class Client final : public v5::MarketClient<Client, models::GetOptionSymbolData> {
public:
    // Builds the signer (15000 ms unless configured), the REST client and the
    // symbol maps: from the shared cache, or with one instruments request
    // whose list is then stored there. Fails for Demo before anything is sent.
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    // --- the venue interface (the rest: v5::MarketClient) --------------------
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    // POST /v5/order/amend: a new quantity and price.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest request) const;

    explicit Client(v5::Parts<models::GetOptionSymbolData> parts)
        : v5::MarketClient<Client, models::GetOptionSymbolData>(market(), std::move(parts)) {}
};

// GET /v5/market/instruments-info with category option, every page joined;
// a pair is sent in its option form.
boost::asio::awaitable<Result<models::GetOptionSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params);

} // namespace vx_exchanges::bybit::option::rest::client

// Made once, in client.cpp, not in every unit that holds a client.
extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::bybit::option::rest::client::Client>;
extern template class vx_exchanges::bybit::v5::MarketClient<vx_exchanges::bybit::option::rest::client::Client, vx_exchanges::bybit::models::GetOptionSymbolData>;
