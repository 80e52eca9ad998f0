#pragma once

#include <map>
#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"

namespace vx_core::domain::exchanges::listener {

// One order stream to open: an entry without symbol covers every symbol of
// the market; params are venue-specific.
struct ListenEntry {
    std::optional<entities::CurrencyPair> symbol;
    std::optional<std::map<std::string, std::string>> params;
};

} // namespace vx_core::domain::exchanges::listener
