#pragma once

// What every Gate.io REST client builds before its own requests: the signer,
// the REST client over the error table of its family, the hosts of its
// environment and the key of its entry in the shared symbol-info cache; and
// the order texts the families share.
// https://www.gate.io/docs/developers/apiv4/en/#api-overview

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "gateio/common/api.hpp"
#include "gateio/common/error.hpp"
#include "gateio/common/headers_builder.hpp"
#include "gateio/spot/rest/models.hpp"
#include "kit/signed_send.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "vx_core/domain/exchanges/entities/order/order_id.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"

namespace vx_exchanges::gateio::rest {

namespace ent = vx_core::domain::exchanges::entities;
using RestConfig = vx_core::domain::exchanges::config::RestConfigCachedWithAPI<std::string, std::string>;
using RestClient = vx_core::client::rest::exchange_client::ExchangeClient<error::ErrorHandlerGateIo,
                                                                          headers_builder::HeadersBuilderGateIo>;
using RequestLimits = vx_core::client::rest::common::RequestLimits;
using HTTPMethod = vx_core::client::rest::common::HTTPMethod;
template <typename T>
using Result = kit::Result<T>;

inline constexpr std::uint64_t kDefaultRecvWindow = 5000;
// The cross-margin account is Gate.io's unified account.
inline constexpr std::string_view kCrossAccountPath = "/api/v4/unified/accounts";

struct Connection {
    RestClient rest_client;
    std::string base_url;              // the family's host
    std::string cross_margin_base_url; // the spot host, where the cross-margin account is
    std::string client_id;
    std::string cache_key;             // names the market: families share hosts
};

// The signer (5000 ms unless configured) takes the key and secret out of
// `config`; the client is named by the configuration or the family and asks
// for decimal sizes where `decimal_sizes` says so. Demo is refused here,
// before anything is asked or stored.
Result<Connection> connect(API api, ent::Exchange market, error::ErrorHandlerGateIo handler, RestConfig& config,
                           RequestLimits limits, bool decimal_sizes = false);

// "Client { rest_client: .., base_url: .., get_cross_margin_base_url: ..,
// client_id: .., symbol_info: {..N symbols}, unified_symbol_info: {..N
// symbols} }": counts, not records; no secret.
std::string client_debug_string(const RestClient& rest_client, std::string_view base_url,
                                std::string_view cross_margin_base_url, std::string_view client_id,
                                std::size_t symbols, std::size_t unified_symbols);

// GET /unified/accounts on `host` (the spot host of the environment): every
// currency, stamped with the asking market. Gate.io removed the old
// /margin/cross/accounts on 2025-04-01 (API v4.91.0 change log).
// https://www.gate.io/docs/developers/apiv4/en/#get-unified-account-information
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> cross_margin_balances(
    const RestClient& rest_client, std::string host, ent::Exchange market, std::string_view log_target);

// GET /unified/unified_mode on `host` (the spot host): whether the account
// is in Gate.io's classic mode, whose wallets are per product ("classic"),
// rather than one of its unified modes ("single_currency",
// "multi_currency", "portfolio", or any other Gate.io adds), whose unified
// balances are valid only there.
// https://www.gate.io/docs/developers/apiv4/en/#query-mode-of-the-unified-account
boost::asio::awaitable<Result<bool>> classic_account(const RestClient& rest_client, std::string host,
                                                     std::string_view log_target);

// The wallet of a market that Gate.io's unified account covers (spot,
// USDT-settled futures, options): the unified account's balances in one of
// its unified modes; for an account in classic mode, whose unified balances
// Gate.io documents as not valid, the market's own account, which `own()`
// reads.
template <typename Own>
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> wallet_of(
    bool classic, const RestClient& rest_client, std::string host, ent::Exchange market,
    std::string_view log_target, Own own) {
    if (classic) {
        auto balances = co_await own();
        co_return balances;
    }
    auto balances = co_await cross_margin_balances(rest_client, std::move(host), market, log_target);
    co_return balances;
}

// wallet_of by the account's mode, asked first.
template <typename Own>
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> wallet_by_mode(
    const RestClient& rest_client, std::string host, ent::Exchange market, std::string_view log_target, Own own) {
    auto classic = co_await classic_account(rest_client, host, log_target);
    if (!classic)
        co_return std::unexpected(std::move(classic.error()));
    auto balances = co_await wallet_of(*classic, rest_client, std::move(host), market, log_target, std::move(own));
    co_return balances;
}

// A decimal text Gate.io writes ("0.25", "0"), NaN when it is none (the
// push checks then refuse the record).
double decimal_text(std::string_view text);

// Seconds with a fraction (Gate.io's order times) in whole milliseconds; a
// time before the epoch or past the range is 0, which the conversions refuse.
std::uint64_t millis_of(double seconds);

// How a resting contract order (futures, options) is pushed: "_new" while
// nothing is filled, "_update" after fills; an ended one by how it ended.
std::string pushed_finish(std::string_view status, double size, double left,
                          const std::optional<std::string>& finish_as);

// Whether Gate.io refused because it knows no such order (ORDER_NOT_FOUND).
bool order_not_found(const vx_core::utils::Error& error);

// How many recently ended orders of an instrument are searched for an order
// asked by its text.
inline constexpr std::string_view kRecentOrders = "100";

// One order of Gate.io, asked by its id or its text: `one()` asks Gate.io's
// one-order endpoint; an order that endpoint does not find by its text
// (Gate.io answers a text only while the order rests, or shortly after it
// ended) is looked for by its text among `recent()`, the instrument's
// recently ended orders. None when neither has it; any other failure as it is.
template <typename Record, typename One, typename Recent>
boost::asio::awaitable<Result<std::optional<Record>>> find_order(ent::order::OrderId id, One one, Recent recent) {
    auto found = co_await one();
    if (found)
        co_return std::optional<Record>(std::move(*found));
    if (!order_not_found(found.error()))
        co_return std::unexpected(std::move(found.error()));
    if (!id.is_client())
        co_return std::optional<Record>();
    auto listed = co_await recent();
    if (!listed)
        co_return std::unexpected(std::move(listed.error()));
    for (Record& record : *listed) {
        if (record.text == id.to_string())
            co_return std::optional<Record>(std::move(record));
    }
    co_return std::optional<Record>();
}

// "/" and an order id, percent-encoded so that no id can change the path.
std::string path_segment(std::string_view id);

// The whole part of a count of contracts, forgiving the last bits of a
// division that should come out whole (0.0003 / 0.0001 is 2.9999999999999996
// in doubles, which is 3 contracts, not 2).
double whole_count(double ratio);

// The contracts of `multiplier` in a quantity, in steps of `step` contracts
// (1, or a fraction on a contract that trades fractions), cut toward zero,
// held to the contract's sizes (bounds included). Refused: a quantity below
// one step ("The quantity is invalid: {}, quantity must be greater: {}") or
// a count out of bounds ("The quote amount is invalid: {}, quote amount
// must be greater: {}", the minimum named either way). Sends nothing.
Result<double> contract_count(double quantity, double multiplier, double size_min, double size_max,
                              double step = 1.0);

// A count of contracts as the decimal text Gate.io takes with
// X-Gate-Size-Decimal: 1, at most at the places of `step`, no trailing
// zeros ("3", "-0.5").
std::string size_text(double contracts, double step);

// The client order id as Gate.io's "text": prefixed with "t-", at most 28
// bytes after it, of 0-9, A-Z, a-z, "_", "-" and "."; any other is refused
// before sending, naming the id, as Gate.io would refuse it (an id is never
// rewritten, so that the orders and pushes Gate.io answers carry it as the
// caller gave it).
// https://www.gate.io/docs/developers/apiv4/en/#create-a-futures-order
Result<std::string> client_text(const ent::order::ClientOrderId& id);

// The time in force Gate.io reads: "ioc" for a market order, "poc" for a
// post-only one, else the request's own in lower case ("gtc", "fok").
std::string order_tif(const ent::order::OrderRequest& request);

} // namespace vx_exchanges::gateio::rest
