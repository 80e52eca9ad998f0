#pragma once

// The strategy's position as the order pool holds it, one side each.

#include <string>

namespace zorvane::trader::trade {

struct PositionData {
    double quantity = 0.0;
    double avg_price = 0.0;

    friend bool operator==(const PositionData&, const PositionData&) = default;
};

struct Position {
    PositionData long_; // `long` in the record's text and in Python
    PositionData short_;

    friend bool operator==(const Position&, const Position&) = default;
};

std::string debug_string(const PositionData& data);
// Position { long: PositionData { .. }, short: PositionData { .. } }
std::string debug_string(const Position& position);

} // namespace zorvane::trader::trade
