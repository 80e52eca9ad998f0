#pragma once

// The venue's own code of a failure, which a connector reads to tell one
// refusal from another (an order the venue does not hold, a done cancel-all).

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kit {

// The code, if the failure is the venue's refusal and carries one.
inline std::optional<std::int64_t> venue_code(const vx_core::utils::Error& error) {
    if (const auto* refusal = error.downcast<vx_core::domain::exchanges::common::ExchangeError>())
        return refusal->code();
    return std::nullopt;
}

// Whether the failure's code is one of `codes`.
template <typename Codes>
bool code_among(const vx_core::utils::Error& error, const Codes& codes) {
    const auto code = venue_code(error);
    return code && std::find(std::begin(codes), std::end(codes), *code) != std::end(codes);
}

} // namespace vx_exchanges::kit
