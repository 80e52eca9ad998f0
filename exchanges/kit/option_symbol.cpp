#include "kit/option_symbol.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "vx_core/utils/time/option_delivery.hpp"

namespace vx_exchanges::kit {

namespace ent = vx_core::domain::exchanges::entities;

namespace {

const std::string* find(const std::optional<ent::order::ExtraParams>& params, const std::string& key) {
    if (!params)
        return nullptr;
    const auto it = params->find(key);
    return it == params->end() ? nullptr : &it->second;
}

} // namespace

OptionParts option_parts(const std::optional<ent::order::ExtraParams>& params, ent::Exchange exchange) {
    OptionParts parts;
    if (const std::string* millis = find(params, "option_delivery_date")) {
        parts.date_given = true;
        if (!millis->empty())
            parts.date = vx_core::utils::time::get_option_delivery_date(*millis, exchange);
    }
    if (const std::string* strike = find(params, "option_price"))
        parts.strike = *strike;
    if (const std::string* type = find(params, "option_type")) {
        std::string lower = *type;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        parts.letter.push_back(lower == "c" || lower == "call" ? 'C' : 'P');
    }
    return parts;
}

ent::CurrencyPair option_pair(const ent::CurrencyPair& pair, const std::optional<ent::order::ExtraParams>& params,
                              ent::Exchange exchange) {
    const OptionParts parts = option_parts(params, exchange);
    return ent::CurrencyPair(pair.base, fmt::format("{}-{}-{}", parts.date, parts.strike, parts.letter));
}

std::expected<std::array<std::string_view, 4>, vx_core::utils::Error> split_option_symbol(std::string_view symbol) {
    std::array<std::string_view, 4> parts;
    std::string_view rest = symbol;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dash = rest.find('-');
        if (dash == std::string_view::npos)
            return std::unexpected(
                vx_core::utils::Error(fmt::format("Failed to extract option info from symbol {}", symbol)));
        parts[i] = rest.substr(0, dash);
        rest.remove_prefix(dash + 1);
    }
    parts[3] = rest;
    return parts;
}

} // namespace vx_exchanges::kit
