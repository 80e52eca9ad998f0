#pragma once

// OKX's spot REST clients: the spot client (OkxSpot) and the spot-margin
// client (OkxSpotMargin, spotmargin/rest) are one implementation that
// differs in the market value, the log target and the margin flag. A
// margin order names its margin currency and borrows automatically, and a
// margin market buy states its size in the quote currency. Both read OKX's
// spot instrument list, kept once per environment in the shared cache.
// Positions, cancel-all, amendment and order-book snapshots are not served.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-post-place-order

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "okx/common/rest.hpp"

namespace vx_exchanges::okx::spot::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = okx::models;
using okx::rest::RequestLimits;
using okx::rest::RestConfig;
template <typename T>
using Result = okx::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::okx::spot::rest::client";

// Spot, OkxSpot, "SPOT".
const okx::rest::Market& market() noexcept;

// What the spot and spot-margin clients share: every operation.
class SpotFamilyClient : public okx::rest::MarketClient<SpotFamilyClient, models::SymbolInfoResult> {
public:
    SpotFamilyClient(const okx::rest::Market& market, bool margin, okx::rest::Parts<models::SymbolInfoResult> parts)
        : okx::rest::MarketClient<SpotFamilyClient, models::SymbolInfoResult>(market, std::move(parts)),
          margin_(margin) {}

    // POST /api/v5/trade/order. A spot order trades in the account's mode,
    // asked once before the client's first order (GET
    // /api/v5/account/config; see rest::spot_trade_mode): "cash" in Spot and
    // Futures mode, "cross" in the margin modes; a margin order is always
    // "cross". The quantity is held to the instrument's [minSz, maxLmtSz]
    // and cut (never rounded up) to the decimals of minSz; a market buy must
    // be worth at least 1 of the quote.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;

private:
    // The trade mode of this client's orders: kept once OKX told it.
    boost::asio::awaitable<Result<std::string>> trade_mode() const;

    bool margin_;
    mutable std::mutex mode_mutex_;
    mutable std::optional<std::string> trade_mode_;
};

class Client final : public SpotFamilyClient {
public:
    // Builds the signer, the REST client and the symbol maps: from the
    // shared cache entry of OKX's spot list (shared with spot margin), or
    // with one instruments request whose list is then stored there. Fails
    // for Testnet before anything is sent.
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    explicit Client(okx::rest::Parts<models::SymbolInfoResult> parts)
        : SpotFamilyClient(market(), false, std::move(parts)) {}
};

// GET /api/v5/public/instruments with instType SPOT (and instId for a pair).
boost::asio::awaitable<Result<models::Response<models::SymbolInfoResult>>> get_symbol_info(
    const okx::rest::Market& market, std::string_view base_url, const okx::rest::RestClient& rest,
    std::optional<ent::CurrencyPair> pair, Environment env);

// The construction of a spot-family client of the given market.
template <typename C>
boost::asio::awaitable<Result<std::unique_ptr<C>>> create_spot_family(const okx::rest::Market& market,
                                                                      RestConfig config, RequestLimits limits) {
    return okx::rest::create_client<C, models::Response<models::SymbolInfoResult>>(
        market, std::move(config), limits,
        [&market](std::string_view base, const okx::rest::RestClient& rest, Environment env) {
            return get_symbol_info(market, base, rest, std::nullopt, env);
        },
        [&market](const models::Response<models::SymbolInfoResult>& list) {
            return okx::rest::into_unified(list, market.exchange, okx::rest::SizeRule::Spot);
        });
}

} // namespace vx_exchanges::okx::spot::rest::client

// Made once, in client.cpp, not in every unit that holds a client.
extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::okx::spot::rest::client::SpotFamilyClient>;
extern template class vx_exchanges::okx::rest::MarketClient<vx_exchanges::okx::spot::rest::client::SpotFamilyClient, vx_exchanges::okx::models::SymbolInfoResult>;
