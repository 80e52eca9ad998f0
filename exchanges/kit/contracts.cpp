#include "kit/contracts.hpp"

#include <algorithm>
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
