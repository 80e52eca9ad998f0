#pragma once

// The symbol checks every connector makes against the symbol maps it read
// at construction, with the refusal texts they share.

#include <optional>
#include <string>
#include <string_view>

#include "kit/signed_send.hpp"
#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kit {

// The symbol-information answer from a client's map: everything, or the one
// pair keyed by its base and quote run together ("Unable to find symbol
// info for {}"). Sends nothing.
Result<vx_core::domain::exchanges::SymbolInfoMap> symbol_info_from(
    const vx_core::domain::exchanges::SymbolInfoMap& map,
    const std::optional<vx_core::domain::exchanges::entities::CurrencyPair>& symbol);
// The same for a venue that spells its symbols with a separator ("BTC_USDT").
Result<vx_core::domain::exchanges::SymbolInfoMap> symbol_info_from(
    const vx_core::domain::exchanges::SymbolInfoMap& map,
    const std::optional<vx_core::domain::exchanges::entities::CurrencyPair>& symbol,
    std::optional<char32_t> separator);

// The one entry under `key` ("BTC-USDT", "XBTUSDTM"), or "Unable to find
// symbol info for {shown}". Sends nothing.
Result<vx_core::domain::exchanges::SymbolInfoMap> symbol_info_at(const vx_core::domain::exchanges::SymbolInfoMap& map,
                                                                 std::string key, std::string_view shown);

// "This currency pair is invalid: CurrencyPair { base: "BTC", quote: "USDT" }"
vx_core::utils::Error invalid_pair(const vx_core::domain::exchanges::entities::CurrencyPair& pair);

// "The quantity is invalid: 0.5, quantity must be within: 1.0, and: 100.0",
// the three numbers in their diagnostic form.
vx_core::utils::Error invalid_quantity(double quantity, double min_qty, double max_qty);

} // namespace vx_exchanges::kit
