#include "vx_core/domain/exchanges/entities/currency_pair.hpp"

#include "vx_core/log/log.hpp"

namespace vx_core::domain::exchanges::entities {

namespace {

// UTF-8 bytes of one code point; separators may be any character.
std::string encode_utf8(char32_t c) {
    std::string out;
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

std::string join(const CurrencyPair& pair, std::string_view separator) {
    if (pair.quote.empty())
        return pair.base;
    std::string out;
    out.reserve(pair.base.size() + separator.size() + pair.quote.size());
    out += pair.base;
    out += separator;
    out += pair.quote;
    return out;
}

} // namespace

std::expected<CurrencyPair, utils::Error> CurrencyPair::construct(std::string_view symbol,
                                                                  std::span<const char32_t> separators) {
    for (const char32_t separator : separators) {
        const std::string sep = encode_utf8(separator);
        const std::size_t first = symbol.find(sep);
        if (first == std::string_view::npos)
            continue;
        const std::string_view rest = symbol.substr(first + sep.size());
        const std::size_t second = rest.find(sep);
        return CurrencyPair(std::string(symbol.substr(0, first)),
                            std::string(second == std::string_view::npos ? rest : rest.substr(0, second)));
    }
    return std::unexpected(utils::Error(fmt::format("Invalid symbol: {}", symbol)));
}

std::string CurrencyPair::symbol(std::optional<char32_t> separator) const {
    return join(*this, separator ? encode_utf8(*separator) : std::string());
}

std::string CurrencyPair::symbol_by_exchange(Exchange exchange) const {
    switch (exchange) {
    case Exchange::BinanceSpot:
    case Exchange::BinanceLinear:
    case Exchange::BinanceSpotMargin:
    case Exchange::BybitSpot:
    case Exchange::BybitLinear:
    case Exchange::BybitInverse:
    case Exchange::BybitCopyTrade:
    case Exchange::BybitSpotMargin:
    case Exchange::ZoomexLinear:
    case Exchange::ZoomexInverse:
    case Exchange::ParadigmFutureSpreadDashboard: return join(*this, "");
    case Exchange::BinanceInverse: {
        std::string out = join(*this, "");
        if (quote == "USD")
            out += "_PERP";
        return out;
    }
    case Exchange::BinanceOption:
    case Exchange::BybitOption:
    case Exchange::OkxSpot:
    case Exchange::OkxOption:
    case Exchange::OkxSpotMargin:
    case Exchange::KucoinSpot:
    case Exchange::KucoinSpotMargin: return join(*this, "-");
    case Exchange::OkxLinear:
    case Exchange::OkxInverse: return join(*this, "-") + "-SWAP";
    case Exchange::KucoinLinear:
    case Exchange::KucoinInverse: {
        // KuCoin futures call bitcoin XBT and mark USDT/USD-margined perpetuals with M.
        std::string out = base == "BTC" ? std::string("XBT") : base;
        out += quote;
        if (quote == "USDT" || quote == "USD")
            out += 'M';
        return out;
    }
    case Exchange::GateIoSpot:
    case Exchange::GateIoLinear:
    case Exchange::GateIoInverse:
    case Exchange::GateIoOption:
    case Exchange::GateIoSpotMargin: return join(*this, "_");
    }
    return join(*this, "");
}

std::string to_string(const CurrencyPair& pair) { return pair.base + "/" + pair.quote; }

std::string debug_string(const CurrencyPair& pair) {
    return fmt::format("CurrencyPair {{ base: \"{}\", quote: \"{}\" }}", log::escape_debug(pair.base),
                       log::escape_debug(pair.quote));
}

} // namespace vx_core::domain::exchanges::entities

namespace vx_core::json {

bool Codec<domain::exchanges::entities::CurrencyPair>::read(Reader& r, domain::exchanges::entities::CurrencyPair& out) {
    using domain::exchanges::entities::CurrencyPair;
    std::string_view text;
    if (!r.read_str(text, "string for CurrencyPair"))
        return false;
    auto pair = CurrencyPair::construct(text, domain::exchanges::entities::kCurrencyPairJsonSeparators);
    if (!pair) {
        return r.fail_here(fmt::format("invalid value: string \"{}\", expected symbol such as BTC/USD or BTC-USD or BTC_USD",
                                       log::escape_debug(text)));
    }
    out = std::move(*pair);
    return true;
}

void Codec<domain::exchanges::entities::CurrencyPair>::write(Writer& w,
                                                             const domain::exchanges::entities::CurrencyPair& value) {
    w.string(to_string(value));
}

} // namespace vx_core::json
