#pragma once

// How much to trade: a base quantity, an amount of quote currency, or a
// fraction of the current equity (0.5 is half, not half a percent).

#include <cstdint>
#include <string>

namespace zorvane::strategy {

struct OrderSize {
    enum class Unit : std::uint8_t { Base = 0, Quote = 1, Percentage = 2 };

    Unit unit = Unit::Base;
    double value = 0.0;

    static constexpr OrderSize base(double v) noexcept { return {Unit::Base, v}; }
    static constexpr OrderSize quote(double v) noexcept { return {Unit::Quote, v}; }
    static constexpr OrderSize percentage(double v) noexcept { return {Unit::Percentage, v}; }

    friend bool operator==(const OrderSize&, const OrderSize&) = default;
};

// Base { value: 1.0 }
std::string debug_string(const OrderSize& size);

} // namespace zorvane::strategy
