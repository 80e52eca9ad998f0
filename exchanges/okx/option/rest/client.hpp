#pragma once

// OKX's option REST client (OkxOption). It loads the options of the BTC-USD
// and ETH-USD families at construction; an option is named by its pair and
// three extra parameters: "option_delivery_date" (epoch milliseconds of
// the expiry day), "option_price" (the strike as OKX spells it) and
// "option_type" ("call"/"c" or put), which make OKX's instrument id
// BTC-USD-240329-50000-C. Orders are sent in contracts, can be amended and
// are judged by OKX's body code like every OKX reply. Positions, cancel-all
// and order-book snapshots are not served.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-post-place-order

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "okx/common/rest.hpp"
#include "okx/option/rest/models.hpp"

namespace vx_exchanges::okx::option::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using okx::rest::RequestLimits;
using okx::rest::RestConfig;
using Instrument = models::SymbolInfoResult;
using Instruments = models::Response<Instrument>;
template <typename T>
using Result = okx::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::okx::option::rest::client";

// Option, OkxOption, "OPTION".
const okx::rest::Market& market() noexcept;

// base-quote-YYMMDD-strike-C|P from the pair and the option parameters;
// each piece is empty when its parameter is absent.
std::string option_instrument_id(const ent::CurrencyPair& pair, const okx::rest::Params& params);

// The instruments under their ids: the pair from the underlying
// (BTC-USD), the option's strike, settle coin, call or put and expiry.
Result<okx::rest::SymbolInfoMap> into_unified(const Instruments& list, ent::Exchange exchange);

// What one option contract holds of the underlying's coin, "ctVal" ×
// "ctMult", in lots of "lotSz" contracts.
kit::ContractSize contract_size(const Instrument& record);

// The caller's quantity in contracts, cut down to whole lots, held to the
// instrument's limits.
Result<double> contracts(const Instrument& info, double quantity);

class Client final : public okx::rest::MarketClient<Client, Instrument> {
public:
    // Builds the signer, the REST client and the symbol maps: from the
    // option entry of the shared cache, or with two instruments requests
    // (BTC-USD, then ETH-USD) whose joined list is then stored there. Fails
    // for Testnet before anything is sent.
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    explicit Client(okx::rest::Parts<Instrument> parts)
        : okx::rest::MarketClient<Client, Instrument>(market(), std::move(parts)) {}

    // POST /api/v5/trade/order
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<okx::models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    // POST /api/v5/trade/amend-order
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<okx::models::ReplaceOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest request) const;
};

// GET /api/v5/public/instruments with instType OPTION and the pair's
// family ("Currency pair is required" without one).
boost::asio::awaitable<Result<Instruments>> get_symbol_info(std::string_view base_url,
                                                           const okx::rest::RestClient& rest,
                                                           std::optional<ent::CurrencyPair> pair, Environment env);

} // namespace vx_exchanges::okx::option::rest::client

// Made once, in client.cpp, not in every unit that holds a client.
extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::okx::option::rest::client::Client>;
extern template class vx_exchanges::okx::rest::MarketClient<vx_exchanges::okx::option::rest::client::Client, vx_exchanges::okx::models::SymbolInfoResult>;
