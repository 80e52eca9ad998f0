#include "kit/symbol_lookup.hpp"

#include <fmt/format.h>

#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::kit {

Result<vx_core::domain::exchanges::SymbolInfoMap> symbol_info_from(
    const vx_core::domain::exchanges::SymbolInfoMap& map,
    const std::optional<vx_core::domain::exchanges::entities::CurrencyPair>& symbol) {
    return symbol_info_from(map, symbol, std::nullopt);
}

Result<vx_core::domain::exchanges::SymbolInfoMap> symbol_info_from(
    const vx_core::domain::exchanges::SymbolInfoMap& map,
    const std::optional<vx_core::domain::exchanges::entities::CurrencyPair>& symbol,
    std::optional<char32_t> separator) {
    if (!symbol)
        return map;
    std::string key = symbol->symbol(separator);
    const std::string shown = key;
    return symbol_info_at(map, std::move(key), shown);
}

Result<vx_core::domain::exchanges::SymbolInfoMap> symbol_info_at(const vx_core::domain::exchanges::SymbolInfoMap& map,
                                                                 std::string key, std::string_view shown) {
    const auto it = map.find(key);
    if (it == map.end())
        return std::unexpected(vx_core::utils::Error(fmt::format("Unable to find symbol info for {}", shown)));
    vx_core::domain::exchanges::SymbolInfoMap one;
    one.emplace(std::move(key), it->second);
    return one;
}

vx_core::utils::Error invalid_pair(const vx_core::domain::exchanges::entities::CurrencyPair& pair) {
    return vx_core::utils::Error(
        fmt::format("This currency pair is invalid: {}", vx_core::domain::exchanges::entities::debug_string(pair)));
}

vx_core::utils::Error invalid_quantity(double quantity, double min_qty, double max_qty) {
    return vx_core::utils::Error(fmt::format("The quantity is invalid: {}, quantity must be within: {}, and: {}",
                                             vx_core::utils::debug_float(quantity), vx_core::utils::debug_float(min_qty),
                                             vx_core::utils::debug_float(max_qty)));
}

} // namespace vx_exchanges::kit
