#pragma once

// What every KuCoin REST client is made of, whatever its market: the signed
// REST client, the host, the name, the venue's records of the market's
// symbols or contracts and their unified forms, read once at construction
// (from the shared cache under the family's key, or from one request whose
// list is stored there). The spot and futures shapes derive from it.

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "kit/symbol_cache.hpp"
#include "kit/symbol_lookup.hpp"
#include "kucoin/common/rest.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::kucoin::rest {

template <typename Record>
class MarketState {
public:
    struct Parts {
        RestClient rest_client;
        std::string base_url;
        std::string client_id;
        std::unordered_map<std::string, Record> symbol_info;
        SymbolInfoMap unified_symbol_info;
    };

    // `fetch(host, rest)` asks for the list on a cache miss; `convert(record)`
    // gives its unified form, filed under the pair as `exchange` spells it;
    // the venue's records are filed under their own symbol.
    template <typename Fetch, typename Convert>
    static boost::asio::awaitable<Result<Parts>> build_parts(API api, ent::Exchange exchange, RestConfig config,
                                                             RequestLimits limits, Fetch fetch, Convert convert) {
        if (auto version = headers_builder::key_version(config.api_key_version); !version)
            co_return std::unexpected(std::move(version.error()));
        auto [client_id, rest] = signed_client(api, exchange, config, limits);
        std::string base(base_url(api, config.environment, Mode::Rest));
        auto key = get_cache_key(api, config.environment, Mode::Rest, "symbol_info");
        const RestClient& sender = rest;
        auto list = co_await kit::cached_symbol_list<std::vector<Record>>(std::move(config.cache), std::move(key),
                                                                          [&] { return fetch(base, sender); });
        if (!list)
            co_return std::unexpected(std::move(list.error()));
        SymbolInfoMap unified;
        unified.reserve(list->size());
        for (const Record& record : *list) {
            auto info = convert(record);
            std::string name = info.symbol.symbol_by_exchange(exchange);
            unified.insert_or_assign(std::move(name), std::move(info));
        }
        auto symbol_info = kit::index_records(std::move(*list), [](const Record& record) { return record.symbol; });
        co_return Parts{std::move(rest), std::move(base), std::move(client_id), std::move(symbol_info),
                        std::move(unified)};
    }

    // From memory; sends nothing. One pair is keyed as the market spells
    // it; one it does not list is "Unable to find symbol info for BTCUSDT".
    boost::asio::awaitable<Result<SymbolInfoMap>> get_symbol_info(std::optional<ent::CurrencyPair> symbol,
                                                                  Params /*params*/) const {
        if (!symbol)
            co_return unified_symbol_info_;
        co_return kit::symbol_info_at(unified_symbol_info_, symbol->symbol_by_exchange(exchange_),
                                      symbol->symbol(std::nullopt));
    }

    const std::unordered_map<std::string, Record>& symbol_records() const noexcept { return symbol_info_; }

protected:
    MarketState(ent::Exchange exchange, std::string_view log_target, Parts parts)
        : exchange_(exchange),
          log_target_(log_target),
          rest_client_(std::move(parts.rest_client)),
          base_url_(std::move(parts.base_url)),
          client_id_(std::move(parts.client_id)),
          symbol_info_(std::move(parts.symbol_info)),
          unified_symbol_info_(std::move(parts.unified_symbol_info)) {}

    kit::OperationLabels labels(vx_core::client::rest::common::Operation operation, vx_core::client::rest::common::Description description,
                                std::string_view parse_prefix) const {
        return kit::OperationLabels{operation, std::move(description), log_target_, parse_prefix};
    }

    // "Client { rest_client: .., base_url: .., client_id: .., symbol_info: {..N
    // symbols}, unified_symbol_info: {..N symbols} }"
    std::string state_debug_string() const {
        return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, symbol_info: {{..{} symbols}}, "
                           "unified_symbol_info: {{..{} symbols}} }}",
                           vx_core::client::rest::exchange_client::debug_string(rest_client_),
                           vx_core::utils::debug_text(base_url_), vx_core::utils::debug_text(client_id_),
                           symbol_info_.size(), unified_symbol_info_.size());
    }

    // GETs `path` with the `base` query once per coin asked for (with
    // "currency"), in turn, or once without; each reply read as R and its
    // balances appended by `balances_of(R&)`. The first failure ends the
    // whole query.
    template <typename R, typename BalancesOf>
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> balances_per_coin(
        std::string_view path, kit::Query base, std::optional<std::vector<std::string>> coins,
        BalancesOf balances_of) const {
        std::vector<std::optional<std::string>> asks;
        if (coins) {
            for (std::string& coin : *coins)
                asks.emplace_back(std::move(coin));
        } else {
            asks.emplace_back(std::nullopt);
        }
        std::vector<ent::balance::UnifiedBalance> balances;
        for (const std::optional<std::string>& coin : asks) {
            kit::Query query = base;
            if (coin)
                query["currency"] = *coin;
            auto uri = build_uri(base_url_, path, query);
            auto labels_of = labels("get_account_balance", "Get Balance", "Unable to parse balance: ");
            auto reply = co_await kit::get_reply<R>(rest_client_, std::move(uri), std::move(labels_of));
            if (!reply)
                co_return std::unexpected(std::move(reply.error()));
            for (auto& balance : balances_of(*reply))
                balances.push_back(std::move(balance));
        }
        co_return balances;
    }

    ent::Exchange exchange_;
    std::string_view log_target_;
    RestClient rest_client_;
    std::string base_url_;
    std::string client_id_;
    std::unordered_map<std::string, Record> symbol_info_;
    SymbolInfoMap unified_symbol_info_;
};

} // namespace vx_exchanges::kucoin::rest
