#include "binance/common/models/symbol_info.hpp"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::binance::models {

FilterSummary summarize(const std::vector<SymbolFilters>& filters) {
    FilterSummary out;
    for (const SymbolFilters& filter : filters) {
        if (const auto* price = std::get_if<PriceFilter>(&filter))
            out.price = price;
        else if (const auto* lot = std::get_if<LotSize>(&filter))
            out.lot_size = lot;
        else if (const auto* market_lot = std::get_if<MarketLotSize>(&filter))
            out.market_lot_size = market_lot;
        else if (const auto* notional = std::get_if<Notional>(&filter))
            out.notional = notional;
    }
    return out;
}

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const SymbolInfoResult& result, ent::Exchange exchange) {
    using vx_core::utils::precision::get_decimal_place;
    vx_core::domain::exchanges::SymbolInfoMap out;
    out.reserve(result.symbols.size());
    for (const SymbolData& data : result.symbols) {
        const FilterSummary filters = summarize(data.symbol_filters);
        if (filters.lot_size == nullptr)
            return std::unexpected(vx_core::utils::Error("Unable to find 'minQty' in SymbolFilters"));
        if (filters.price == nullptr)
            return std::unexpected(vx_core::utils::Error("Unable to find 'minPrice' in SymbolFilters"));
        ent::market::UnifiedSymbolInfo info;
        info.symbol = ent::CurrencyPair(data.base_asset, data.quote_asset);
        info.quantity_precision = static_cast<std::uint8_t>(get_decimal_place(filters.lot_size->min_qty));
        info.price_precision = static_cast<std::uint8_t>(get_decimal_place(filters.price->min_price));
        info.exchange = exchange;
        info.tick_size = filters.price->tick_size;
        info.max_qty = filters.market_lot_size ? filters.market_lot_size->max_qty : filters.lot_size->max_qty;
        info.min_qty = filters.market_lot_size ? filters.market_lot_size->min_qty : filters.lot_size->min_qty;
        info.max_amount = filters.notional ? filters.notional->max_notional : std::numeric_limits<double>::max();
        info.min_amount = filters.notional ? filters.notional->min_notional : 1.0;
        out.insert_or_assign(data.symbol, std::move(info));
    }
    return out;
}

} // namespace vx_exchanges::binance::models

namespace {

using vx_exchanges::binance::models::SymbolFilters;
using Tagged = vx_core::json::detail::TaggedCodec<SymbolFilters>;

// The values of kind I after its tag, by position: exactly as many as it has fields.
template <std::size_t I>
bool read_kind(vx_core::json::Reader& r, SymbolFilters& out, bool& first) {
    using A = std::variant_alternative_t<I, SymbolFilters>;
    using Fields = vx_core::json::detail::RecordCodec<A>;
    A value{};
    const bool ok = [&]<std::size_t... J>(std::index_sequence<J...>) {
        return ([&] {
            bool more = false;
            if (!r.next_element(first, more))
                return false;
            if (!more)
                return r.fail(vx_core::json::detail::invalid_length(
                    J, fmt::format("struct variant SymbolFilters::{} with {} element{}",
                                       vx_core::json::record_desc<A>.name, Fields::N, Fields::N == 1 ? "" : "s")));
            return Fields::template read_field<J>(r, value);
        }() && ...);
    }(std::make_index_sequence<Fields::N>{});
    if (ok)
        out.template emplace<I>(std::move(value));
    return ok;
}

bool read_positional(vx_core::json::Reader& r, SymbolFilters& out) {
    if (!r.enter())
        return false;
    bool first = true;
    const bool ok = [&] {
        bool more = false;
        if (!r.next_element(first, more))
            return false;
        if (!more)
            return r.fail(vx_core::json::detail::missing_field(Tagged::desc.tag));
        std::string_view name;
        if (!r.read_str(name, "variant identifier"))
            return false;
        const int kind = Tagged::index.find(name);
        if (kind < 0)
            return r.fail_here(vx_core::json::detail::unknown_variant(name, Tagged::desc.names));
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            bool read = false;
            ((static_cast<std::size_t>(kind) == I ? (read = read_kind<I>(r, out, first), true) : false) || ...);
            return read;
        }(std::make_index_sequence<std::variant_size_v<SymbolFilters>>{});
    }();
    return r.leave_array(ok);
}

} // namespace

bool vx_core::json::Codec<SymbolFilters>::read(Reader& r, SymbolFilters& out) {
    if (r.peek_ws() == '[')
        return read_positional(r, out);
    return Tagged::read(r, out);
}

void vx_core::json::Codec<SymbolFilters>::write(Writer& w, const SymbolFilters& value) { Tagged::write(w, value); }
