#pragma once

// The venue-independent name of an instrument: base and quote, stored exactly
// as given. Connectors turn it into their venue's symbol with
// symbol_by_exchange and read venue symbols back with construct.

#include <cstddef>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/text_form.hpp"
#include "vx_core/json/codec.hpp"

namespace vx_core::domain::exchanges::entities {

struct CurrencyPair {
    std::string base;
    std::string quote;

    CurrencyPair() = default;
    CurrencyPair(std::string base_, std::string quote_) : base(std::move(base_)), quote(std::move(quote_)) {}

    // Splits at the first separator of the list that the symbol contains (list
    // order wins over position in the text); text after a second occurrence
    // of that separator is dropped. Fails with "Invalid symbol: {}".
    static std::expected<CurrencyPair, utils::Error> construct(std::string_view symbol,
                                                               std::span<const char32_t> separators);
    static std::expected<CurrencyPair, utils::Error> construct(std::string_view symbol,
                                                               std::initializer_list<char32_t> separators) {
        return construct(symbol, std::span<const char32_t>(separators.begin(), separators.size()));
    }

    // Base and quote joined by the separator (nothing when absent); the base
    // alone when the quote is empty.
    std::string symbol(std::optional<char32_t> separator = std::nullopt) const;

    // The venue's spelling of this pair.
    std::string symbol_by_exchange(Exchange exchange) const;

    friend bool operator==(const CurrencyPair&, const CurrencyPair&) = default;
};

// The separators the JSON reader splits with.
inline constexpr char32_t kCurrencyPairJsonSeparators[] = {U'/', U'-', U'_'};

// Display and JSON text: "BTC/USDT".
std::string to_string(const CurrencyPair& pair);
// CurrencyPair { base: "BTC", quote: "USDT" }
std::string debug_string(const CurrencyPair& pair);

inline std::ostream& operator<<(std::ostream& os, const CurrencyPair& pair) { return os << to_string(pair); }

} // namespace vx_core::domain::exchanges::entities

template <>
struct std::hash<vx_core::domain::exchanges::entities::CurrencyPair> {
    std::size_t operator()(const vx_core::domain::exchanges::entities::CurrencyPair& pair) const noexcept {
        const std::size_t h = std::hash<std::string>{}(pair.base);
        return h ^ (std::hash<std::string>{}(pair.quote) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::CurrencyPair>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::CurrencyPair> {};

// JSON: the display text as a string; read by construct with '/', '-' and '_'.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::CurrencyPair> {
    static bool read(Reader& r, vx_core::domain::exchanges::entities::CurrencyPair& out);
    static void write(Writer& w, const vx_core::domain::exchanges::entities::CurrencyPair& value);
};
