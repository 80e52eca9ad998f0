#include "vx_core/utils/utf8.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx_core::utils {

std::size_t valid_utf8_prefix(std::string_view text) noexcept {
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // Eight bytes of plain ASCII at `k`.
    const auto ascii_word = [&](std::size_t k) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + k, 8);
        return (word & 0x8080808080808080ULL) == 0;
    };
    while (i < text.size()) {
#if defined(__SSE2__)
        // Plain ASCII, 64 bytes at a time: a frame's text is mostly that.
        while (i + 64 <= text.size()) {
            const auto* at = reinterpret_cast<const __m128i*>(text.data() + i);
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                             _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
            if (_mm_movemask_epi8(any) != 0)
                break;
            i += 64;
        }
#endif
        // Plain ASCII, a word at a time.
        while (i + 8 <= text.size() && ascii_word(i))
            i += 8;
        if (i == text.size())
            break;
        const unsigned char c = byte(i);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
            cp = c & 0x07;
        } else {
            return i;
        }
        if (i + n > text.size())
            return i;
        for (std::size_t k = 1; k < n; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        const bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return i;
        i += n;
    }
    return i;
}

} // namespace vx_core::utils
