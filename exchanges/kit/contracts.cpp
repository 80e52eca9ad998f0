#include "kit/contracts.hpp"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::kit {

namespace {

__extension__ typedef unsigned __int128 Wide;

// A positive finite number's shortest decimal text as digits and a count of
// decimal places: 0.25 is {25, 2}; none when it does not fit.
std::optional<std::pair<Wide, int>> decimal_parts(double value) {
    const std::string text = vx_core::utils::display_float(value);
    Wide digits = 0;
    int places = -1;
    for (const char c : text) {
        if (c == '.') {
            places = 0;
            continue;
        }
        if (c < '0' || c > '9' || digits >= 1'000'000'000'000'000'000ULL)
            return std::nullopt;
        digits = digits * 10 + static_cast<unsigned>(c - '0');
        if (places >= 0)
            ++places;
    }
    places = std::max(places, 0);
    // Kept small enough that the cross products stay within 128 bits.
    if (places > 19)
        return std::nullopt;
    return std::pair{digits, places};
}

} // namespace

namespace {

std::string wide_text(Wide value) {
    if (value == 0)
        return "0";
    std::string text;
    while (value > 0) {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    return text;
}

} // namespace

double decimal_product(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b))
        return std::numeric_limits<double>::quiet_NaN();
    if (a == 0 || b == 0)
        return 0.0;
    const bool negative = (a < 0) != (b < 0);
    const auto x = decimal_parts(std::abs(a));
    const auto y = decimal_parts(std::abs(b));
    if (!x || !y)
        return a * b;
    // Both below 10^19, so the product stays within 128 bits.
    const Wide digits = x->first * y->first;
    const std::string text = wide_text(digits) + "e-" + std::to_string(x->second + y->second);
    const double product = std::strtod(text.c_str(), nullptr);
    return negative ? -product : product;
}

double decimal_difference(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b))
        return std::numeric_limits<double>::quiet_NaN();
    const auto x = decimal_parts(std::abs(a));
    const auto y = decimal_parts(std::abs(b));
    if ((a != 0 && !x) || (b != 0 && !y))
        return a - b;
    const auto parts = [](double v, const std::optional<std::pair<Wide, int>>& p) {
        return v == 0 ? std::pair<Wide, int>{0, 0} : *p;
    };
    auto [xd, xp] = parts(a, x);
    auto [yd, yp] = parts(b, y);
    const int places = std::max(xp, yp);
    for (; xp < places; ++xp)
        xd *= 10;
    for (; yp < places; ++yp)
        yd *= 10;
    // Signed sums of two numbers below 10^38 in magnitude: kept as a sign
    // and a magnitude.
    const bool x_negative = a < 0;
    const bool y_negative = b < 0;
    Wide magnitude = 0;
    bool negative = false;
    if (x_negative != y_negative) {
        magnitude = xd + yd;
        negative = x_negative;
    } else if (xd >= yd) {
        magnitude = xd - yd;
        negative = x_negative;
    } else {
        magnitude = yd - xd;
        negative = !x_negative;
    }
    const double value = std::strtod((wide_text(magnitude) + "e-" + std::to_string(places)).c_str(), nullptr);
    return negative ? -value : value;
}

double ContractSize::quantity(double contracts) const { return decimal_product(contracts, value); }

double ContractSize::step() const { return decimal_product(value, lot); }

double ContractSize::contracts(double quantity) const {
    if (!(std::isfinite(value) && value > 0 && std::isfinite(lot) && lot > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return decimal_product(whole_contracts(quantity, step()), lot);
}

ContractSize contract_size_of(const vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo& info) {
    return ContractSize{info.quanto_multiplier.value_or(1.0), 1.0};
}

double whole_contracts(double quantity, double contract_value) {
    if (!(quantity >= 0 && std::isfinite(quantity) && contract_value > 0 && std::isfinite(contract_value)))
        return std::numeric_limits<double>::quiet_NaN();
    const auto q = decimal_parts(quantity);
    const auto v = decimal_parts(contract_value);
    if (!q || !v || v->first == 0)
        return std::trunc(quantity / contract_value);
    // q/v = (qd / 10^qs) / (vd / 10^vs) = qd * 10^vs / (vd * 10^qs)
    Wide numerator = q->first;
    Wide denominator = v->first;
    for (int i = 0; i < v->second; ++i)
        numerator *= 10;
    for (int i = 0; i < q->second; ++i)
        denominator *= 10;
    return static_cast<double>(numerator / denominator);
}
} // namespace vx_exchanges::kit
