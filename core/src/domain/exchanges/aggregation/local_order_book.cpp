#include "vx_core/domain/exchanges/aggregation/local_order_book.hpp"

#include <algorithm>
#include <cmath>

namespace vx_core::domain::exchanges::local_order_book {

double scale_of(std::uint8_t precision) noexcept {
    double scale = 1.0;
    for (std::uint8_t i = 0; i < std::min(precision, kMaxPrecision); ++i)
        scale *= 10.0;
    return scale;
}

std::int64_t scale_value(double value, double scale) noexcept {
    const double scaled = std::round(value * scale); // halves away from zero
    if (std::isnan(scaled))
        return 0;
    // 2^63 is exact as a double; anything at or past it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (scaled >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (scaled < -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
}

LocalOrderBook::LocalOrderBook(std::uint8_t price_precision, std::uint8_t quantity_precision) noexcept
    : price_precision_(price_precision), quantity_precision_(quantity_precision),
      price_scale_(scale_of(price_precision)), quantity_scale_(scale_of(quantity_precision)) {}

void LocalOrderBook::update(const Level& level, bool is_ask) {
    Side& side = is_ask ? asks_ : bids_;
    const std::int64_t key = scale_value(level.price, price_scale_);
    if (level.quantity == 0.0) {
        side.erase(key);
        return;
    }
    const auto found = side.find(key);
    const std::int64_t incoming = scale_value(level.quantity, quantity_scale_);
    std::int64_t quantity = incoming;
    switch (level.action) {
    case LevelAction::Add:
        // On the scaled integers, so the sum stays exact.
        if (found != side.end() && __builtin_add_overflow(found->second.quantity, incoming, &quantity))
            quantity = std::numeric_limits<std::int64_t>::max();
        break;
    case LevelAction::Remove:
        if (found == side.end())
            return;
        if (__builtin_sub_overflow(found->second.quantity, incoming, &quantity))
            quantity = incoming > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        break;
    case LevelAction::Update:
        break;
    }
    // Nothing is left to trade at a level of zero or less.
    if (quantity <= 0) {
        if (found != side.end())
            side.erase(found);
        return;
    }
    const StoredLevel stored{key, quantity, level.action};
    if (found != side.end())
        found->second = stored;
    else
        side.emplace(key, stored);
}

void LocalOrderBook::reset() noexcept {
    bids_.clear();
    asks_.clear();
}

std::optional<Level> LocalOrderBook::best_bid() const {
    if (bids_.empty())
        return std::nullopt;
    return to_level(bids_.rbegin()->second);
}

std::optional<Level> LocalOrderBook::best_ask() const {
    if (asks_.empty())
        return std::nullopt;
    return to_level(asks_.begin()->second);
}

std::optional<double> LocalOrderBook::spread() const {
    if (bids_.empty() || asks_.empty())
        return std::nullopt;
    const std::int64_t difference = asks_.begin()->first - bids_.rbegin()->first;
    return static_cast<double>(difference) / price_scale_;
}

std::vector<Level> LocalOrderBook::bids(std::size_t limit) const {
    std::vector<Level> out;
    out.reserve(std::min(limit, bids_.size()));
    for (auto it = bids_.rbegin(); it != bids_.rend() && out.size() < limit; ++it)
        out.push_back(to_level(it->second));
    return out;
}

std::vector<Level> LocalOrderBook::asks(std::size_t limit) const {
    std::vector<Level> out;
    out.reserve(std::min(limit, asks_.size()));
    for (auto it = asks_.begin(); it != asks_.end() && out.size() < limit; ++it)
        out.push_back(to_level(it->second));
    return out;
}

} // namespace vx_core::domain::exchanges::local_order_book
