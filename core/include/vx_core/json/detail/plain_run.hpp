#pragma once

// The run of a JSON string's bytes that stand for themselves: everything up
// to the next '"', '\\' or control byte. Shared by the reader (where a string
// ends or needs unescaping) and the writer (where a text needs escaping).

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx_core::json::detail {

inline bool is_escape(unsigned char c) noexcept {
    return c == '"' || c == '\\' || c < 0x20;
}

// Advances to the next '"', '\\' or control byte (or the end), sixteen or
// eight bytes at a time. `high` collects the top bits of the bytes passed, so
// the reader validates UTF-8 only for strings that are not plain ASCII.
inline const char* skip_plain(const char* p, const char* end, std::uint64_t& high) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
#if defined(__SSE2__)
    // Most keys and values end within the first sixteen bytes.
    const __m128i quotes = _mm_set1_epi8('"');
    const __m128i backslashes = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A byte is at most 0x1F when its unsigned maximum with 0x1F is 0x1F.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(chunk, last_control), last_control);
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quotes), _mm_cmpeq_epi8(chunk, backslashes)), control);
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(stop));
        const auto tops = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        if (found != 0) {
            const int at = std::countr_zero(found);
            if ((tops & ((1u << at) - 1u)) != 0)
                high |= kHighs;
            return p + at;
        }
        if (tops != 0)
            high |= kHighs;
        p += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            const std::uint64_t ctrl = (chunk - kOnes * 0x20) & ~chunk;
            const std::uint64_t q = chunk ^ (kOnes * '"');
            const std::uint64_t quote = (q - kOnes) & ~q;
            const std::uint64_t b = chunk ^ (kOnes * '\\');
            const std::uint64_t backslash = (b - kOnes) & ~b;
            const std::uint64_t found = (ctrl | quote | backslash) & kHighs;
            high |= chunk;
            if (found != 0)
                return p + std::countr_zero(found) / 8;
            p += 8;
        }
    }
    while (p != end && !is_escape(static_cast<unsigned char>(*p))) {
        high |= static_cast<unsigned char>(*p);
        ++p;
    }
    return p;
}

} // namespace vx_core::json::detail
