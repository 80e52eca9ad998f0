#include "binance/option/ws/public/client.hpp"

#include <fmt/format.h>

#include "binance/common/ws/public_client_impl.hpp"
#include "kit/option_symbol.hpp"

namespace vx_exchanges::binance::option::ws::public_::client {

ent::CurrencyPair option_pair(const ent::CurrencyPair& pair, const std::optional<md::SubscriptionParams>& params) {
    std::optional<ent::order::ExtraParams> extra;
    if (params)
        extra.emplace(params->begin(), params->end());
    return kit::option_pair(pair, extra, ent::Exchange::BinanceOption);
}

std::expected<void, vx_core::utils::Error> Market::trade_listed(const ent::CurrencyPair& pair,
                                                                const models::SymbolInfoMap& symbols) {
    const std::string prefix = pair.base + "-";
    for (const auto& [symbol, info] : symbols)
        if (symbol.starts_with(prefix))
            return {};
    return std::unexpected(vx_core::utils::Error(
        fmt::format("no option of {} is listed on {}", pair.base, ent::to_string(exchange))));
}

std::vector<md::SymbolSubscription> Market::venue_book_requests(std::vector<md::SymbolSubscription> requests) {
    std::vector<md::SymbolSubscription> out;
    out.reserve(requests.size());
    for (auto& r : requests) {
        md::SubscriptionParams kept;
        if (r.params) {
            for (const char* key : {"depth", "speed"})
                if (auto found = r.params->find(key); found != r.params->end())
                    kept.insert(*found);
        }
        out.push_back({option_pair(r.symbol, r.params), std::move(kept)});
    }
    return out;
}

md::SymbolSubscription Market::venue_ticker_request(md::SymbolSubscription request) {
    auto pair = option_pair(request.symbol, request.params);
    return {std::move(pair), std::move(request.params)};
}

} // namespace vx_exchanges::binance::option::ws::public_::client

template class vx_exchanges::binance::ws::PublicClient<vx_exchanges::binance::option::ws::public_::client::Market>;
