#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace vxapi_test {

inline std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (const int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

inline std::string hex(const std::vector<std::uint8_t>& data) {
    std::string out;
    for (const auto b : data)
        out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
    return out;
}

} // namespace vxapi_test
