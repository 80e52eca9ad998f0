#pragma once

// The conversion of a venue record into a unified one. A venue record may
// convert into several unified types, so the target is named by a tag:
//
//   std::expected<UnifiedCandle, utils::Error>
//   into_unified(std::type_identity<UnifiedCandle>, const SymbolInfoMap& symbols) const;
//
// Conversions that need a symbol's rules (precisions, option details) look
// them up in the connector's symbol-information map; the others ignore it.

#include <concepts>
#include <expected>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_core::domain::exchanges {

// The venue's symbol text to its trading rules.
using SymbolInfoMap = std::unordered_map<std::string, entities::market::UnifiedSymbolInfo>;

template <typename V, typename T>
concept Unified = requires(const V& venue_record, const SymbolInfoMap& symbols) {
    {
        venue_record.into_unified(std::type_identity<T>{}, symbols)
    } -> std::same_as<std::expected<T, utils::Error>>;
};

template <typename T, typename V>
    requires Unified<V, T>
std::expected<T, utils::Error> into_unified(const V& venue_record, const SymbolInfoMap& symbols) {
    return venue_record.into_unified(std::type_identity<T>{}, symbols);
}

} // namespace vx_core::domain::exchanges
