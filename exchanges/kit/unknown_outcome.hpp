#pragma once

// The answers a venue documents as of unknown outcome: the request reached
// it, and it may have carried the request out ("execution status unknown",
// a timeout of its own back end, an internal server error). Each venue
// lists them beside its error decoder; an error of a listed code is marked,
// so that an order so answered is asked for and never sent again. A code the
// venue documents as a failure (busy, not processed) is not listed.

#include <algorithm>
#include <iterator>
#include <utility>

#include "vx_core/domain/exchanges/common/exchange_error.hpp"

namespace vx_exchanges::kit {

// Whether `code` is among the venue's `unknown` codes.
template <typename Codes, typename Code>
constexpr bool outcome_unknown(const Codes& unknown, const Code& code) noexcept {
    return std::find(std::begin(unknown), std::end(unknown), code) != std::end(unknown);
}

// The error, marked when `code` is among the venue's `unknown` codes.
template <typename Codes, typename Code>
vx_core::domain::exchanges::common::ExchangeError with_outcome(vx_core::domain::exchanges::common::ExchangeError error,
                                                               const Codes& unknown, const Code& code) {
    if (outcome_unknown(unknown, code))
        error.mark_outcome_unknown();
    return error;
}

} // namespace vx_exchanges::kit
