#pragma once

// OKX's perpetual swap REST clients: linear swaps (OkxLinear, margined and
// settled in the quote coin, BTC-USDT-SWAP) and inverse swaps (OkxInverse,
// inverse/rest, settled in the base coin, BTC-USD-SWAP) are one
// implementation whose differences are the data of SwapRules. Orders are
// sent in contracts: the caller's quantity divided by the contract value,
// cut to a whole count. Linear orders can be amended; positions,
// cancel-all and order-book snapshots are not served. OKX lists both
// markets' swaps under "SWAP": each client keeps its own (Market's
// contract_type).
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-post-place-order
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-post-amend-order

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "okx/common/rest.hpp"

namespace vx_exchanges::okx::linear::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = okx::models;
using okx::rest::RequestLimits;
using okx::rest::RestConfig;
template <typename T>
using Result = okx::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::okx::linear::rest::client";

// What tells a linear swap client from an inverse one.
struct SwapRules {
    // How quantities become contracts (okx::rest::contract_size).
    okx::rest::SizeRule sizes;
    // Linear: every order type is held to the market-order limit and the
    // message names the quantity; inverse: only market orders are, other
    // kinds than market and limit are refused, and the message names the count.
    bool linear_limits;
    // Inverse: the client order id must be 1 to 32 letters and digits.
    bool validates_client_order_id;
    // Inverse: "reduceOnly" is the text "true" and goes with hedge mode too;
    // linear: the JSON true, one-way mode only.
    bool reduce_only_as_text;
    // Inverse: the caller's "ccy" passes.
    bool passes_margin_coin;
    // Linear: the acknowledgement carries the request's reduce-only flag.
    bool reports_reduce_only;
    // Linear: orders can be amended.
    bool amends;
};

// LinearContract, OkxLinear, "SWAP".
const okx::rest::Market& market() noexcept;
const SwapRules& rules() noexcept;

// BTC-USDT-SWAP
std::string swap_instrument_id(const ent::CurrencyPair& pair, const okx::rest::Params& params);

// What the linear and inverse clients share: every operation.
class SwapFamilyClient : public okx::rest::MarketClient<SwapFamilyClient, models::SymbolInfoResult> {
public:
    SwapFamilyClient(const okx::rest::Market& market, const SwapRules& rules,
                     okx::rest::Parts<models::SymbolInfoResult> parts)
        : okx::rest::MarketClient<SwapFamilyClient, models::SymbolInfoResult>(market, std::move(parts)),
          rules_(&rules) {}

    // POST /api/v5/trade/order in cross mode, sized in contracts.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    // POST /api/v5/trade/amend-order: new size in contracts and new price
    // (linear); refused without a request where the market has no amendment.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest request) const;

    // The caller's quantity as a contract count within the instrument's
    // limits, or the market's refusal.
    Result<double> contracts(const models::SymbolInfoResult& info, double quantity,
                             ent::order::OrderType::Kind kind) const;

private:
    const SwapRules* rules_;
};

class Client final : public SwapFamilyClient {
public:
    // Builds the signer, the REST client and the symbol maps: from the
    // market's entry of the shared cache, or with one instruments request
    // whose list is then stored there. Fails for Testnet before anything is
    // sent.
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    explicit Client(okx::rest::Parts<models::SymbolInfoResult> parts)
        : SwapFamilyClient(market(), rules(), std::move(parts)) {}
};

// GET /api/v5/public/instruments with instType SWAP (and instId for a pair).
boost::asio::awaitable<Result<models::Response<models::SymbolInfoResult>>> get_symbol_info(
    const okx::rest::Market& market, std::string_view base_url, const okx::rest::RestClient& rest,
    std::optional<ent::CurrencyPair> pair, Environment env);

template <typename C>
boost::asio::awaitable<Result<std::unique_ptr<C>>> create_swap_family(const okx::rest::Market& market,
                                                                      okx::rest::SizeRule sizes, RestConfig config,
                                                                      RequestLimits limits) {
    return okx::rest::create_client<C, models::Response<models::SymbolInfoResult>>(
        market, std::move(config), limits,
        [&market](std::string_view base, const okx::rest::RestClient& rest, Environment env) {
            return get_symbol_info(market, base, rest, std::nullopt, env);
        },
        [&market, sizes](const models::Response<models::SymbolInfoResult>& list) {
            return okx::rest::into_unified(list, market.exchange, sizes);
        });
}

} // namespace vx_exchanges::okx::linear::rest::client

// Made once, in client.cpp, not in every unit that holds a client.
extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::okx::linear::rest::client::SwapFamilyClient>;
extern template class vx_exchanges::okx::rest::MarketClient<vx_exchanges::okx::linear::rest::client::SwapFamilyClient, vx_exchanges::okx::models::SymbolInfoResult>;
