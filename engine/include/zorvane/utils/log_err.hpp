#pragma once

// log_err: report a failure that the caller passes on rather than handles.
// One error-level record whose message is exactly the error's display text;
// the result comes back unchanged.

#include <expected>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "vx_core/log/log.hpp"

namespace zorvane::utils {

inline constexpr std::string_view kLogErrTarget = "zorvane::utils";

template <typename T, typename E>
    requires fmt::is_formattable<E>::value
std::expected<T, E> log_err(std::expected<T, E> result) {
    if (!result.has_value())
        VX_ERROR(kLogErrTarget, "{}", result.error());
    return result;
}

} // namespace zorvane::utils
