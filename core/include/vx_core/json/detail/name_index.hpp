#pragma once

// A compile-time table from wire names (keys, variant spellings) to ids:
// names grouped by length, so a lookup compares the input only with the few
// names of its own length, against the input bytes, without allocating.

#include <array>
#include <cstring>
#include <type_traits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vx_core::json::detail {

// Equal bytes, for the short names of a table: two overlapping loads
// instead of a call to memcmp.
inline bool same_bytes(const char* a, const char* b, std::size_t n) noexcept {
    if (n >= 8) {
        if (n > 16)
            return std::memcmp(a, b, n) == 0;
        std::uint64_t x0, y0, x1, y1;
        std::memcpy(&x0, a, 8);
        std::memcpy(&y0, b, 8);
        std::memcpy(&x1, a + n - 8, 8);
        std::memcpy(&y1, b + n - 8, 8);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (n >= 4) {
        std::uint32_t x0, y0, x1, y1;
        std::memcpy(&x0, a, 4);
        std::memcpy(&y0, b, 4);
        std::memcpy(&x1, a + n - 4, 4);
        std::memcpy(&y1, b + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

template <std::size_t N, std::size_t MaxLen>
struct NameIndex {
    std::array<std::string_view, N> names{};
    std::array<std::uint16_t, N> ids{};
    // Names of length L are [start[L], start[L + 1]).
    std::array<std::uint16_t, MaxLen + 2> start{};
    std::size_t count = 0;

    constexpr void add(std::string_view name, std::uint16_t id) {
        names[count] = name;
        ids[count] = id;
        ++count;
    }

    // Stable by length, so among equal names the first declared wins.
    constexpr void build() {
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = i; j > 0 && names[j - 1].size() > names[j].size(); --j) {
                std::swap(names[j - 1], names[j]);
                std::swap(ids[j - 1], ids[j]);
            }
        }
        std::size_t i = 0;
        for (std::size_t length = 0; length <= MaxLen + 1; ++length) {
            start[length] = static_cast<std::uint16_t>(i);
            while (i < count && names[i].size() == length)
                ++i;
        }
    }

    // The id of `name`, or -1.
    int find(std::string_view name) const noexcept {
        if (name.size() > MaxLen)
            return -1;
        const std::size_t end = start[name.size() + 1];
        for (std::size_t i = start[name.size()]; i < end; ++i) {
            if (same_bytes(names[i].data(), name.data(), name.size()))
                return ids[i];
        }
        return -1;
    }
};

} // namespace vx_core::json::detail
