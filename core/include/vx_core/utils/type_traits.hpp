#pragma once

#include <optional>

namespace vx_core::utils {

// Whether T is some std::optional.
template <typename T>
inline constexpr bool is_optional_v = false;
template <typename T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

} // namespace vx_core::utils
