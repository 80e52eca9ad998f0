#include "kit/base64.hpp"

#include <array>

namespace vx_exchanges::kit {

namespace {

constexpr std::array<signed char, 256> make_table() {
    std::array<signed char, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
}

constexpr auto kTable = make_table();

} // namespace

std::expected<std::string, std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::unexpected("the length is not a multiple of four");
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            int value = 0;
            if (c == '=') {
                if (!last || j < 4 - padding)
                    return std::unexpected("padding stands inside the text");
            } else {
                value = kTable[static_cast<unsigned char>(c)];
                if (value < 0)
                    return std::unexpected("a character outside the Base64 alphabet");
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        const std::size_t bytes = last ? 3 - padding : 3;
        // Canonical: the bits that padding drops must be zero.
        if (last && padding > 0 && (group & ((1u << (8 * padding)) - 1)) != 0)
            return std::unexpected("the padding bits are not zero");
        for (std::size_t b = 0; b < bytes; ++b)
            out.push_back(static_cast<char>((group >> (16 - 8 * b)) & 0xFF));
    }
    return out;
}

} // namespace vx_exchanges::kit
