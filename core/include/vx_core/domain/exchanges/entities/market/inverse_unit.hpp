#pragma once

// What one unit of an inverse market's quantity is worth, for books kept in
// its margin coin.

#include <optional>

#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"

namespace vx_core::domain::exchanges::entities::market {

// What one unit of an inverse market's quantity is worth in the quote
// currency (USD); a book in the margin coin divides it by the price. Binance
// COIN-M counts contracts of the contract size (`quanto_multiplier`, 100 USD
// on BTCUSD_PERP); the other inverse markets count the USD itself (contracts
// of one USD, or OKX's contracts turned into USD by its connector), so 1.
// None where a contract market's size is not a positive finite number, and
// for a market that is not inverse.
std::optional<double> inverse_unit_value(const UnifiedSymbolInfo& info);

} // namespace vx_core::domain::exchanges::entities::market
