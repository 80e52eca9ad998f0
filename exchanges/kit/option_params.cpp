#include "kit/option_params.hpp"

#include <cctype>

#include "vx_core/utils/time/option_delivery.hpp"

namespace vx_exchanges::kit {

OptionParams option_params(const std::optional<vx_core::domain::exchanges::entities::order::ExtraParams>& params,
                           vx_core::domain::exchanges::entities::Exchange exchange) {
    OptionParams out;
    if (!params)
        return out;
    if (const auto date = params->find("option_delivery_date"); date != params->end()) {
        out.delivery_given = true;
        if (!date->second.empty())
            out.delivery = vx_core::utils::time::get_option_delivery_date(date->second, exchange);
    }
    if (const auto strike = params->find("option_price"); strike != params->end())
        out.strike = strike->second;
    if (const auto type = params->find("option_type"); type != params->end()) {
        std::string lower = type->second;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // One character pushed: g++ 12 warns falsely on assigning a literal here.
        out.kind.push_back(lower == "c" || lower == "call" ? 'C' : 'P');
    }
    return out;
}

} // namespace vx_exchanges::kit
