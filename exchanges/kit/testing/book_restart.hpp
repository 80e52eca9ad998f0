#pragma once

// What a consumer of a book kept in sequence from a REST snapshot must see
// after an update the book could not take (refused for its levels, or
// unreadable): never an update on top of a book that lacks it. The first
// book it gets is a snapshot that holds the update, and the book goes on in
// step from there.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "kit/testing/next.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_exchanges::kit::testing {

// `held`: the last id of the update the book could not take; `push_next`
// sends the venue's next update in step (as many as it takes for a gap to
// show: one that was never read is noticed only then).
inline void expect_book_starts_again(
    vx_core::sync::mpsc::Receiver<vx_core::domain::exchanges::entities::market::UnifiedOrderBook>& books,
    std::uint64_t held, const std::function<void()>& push_next) {
    using Type = vx_core::domain::exchanges::entities::market::OrderBookDataType;
    std::optional<vx_core::domain::exchanges::entities::market::UnifiedOrderBook> after;
    for (int i = 0; i < 3 && !after; ++i) {
        after = next(books, std::chrono::milliseconds(150));
        if (!after)
            push_next();
    }
    ASSERT_TRUE(after) << "the book never started again";
    EXPECT_EQ(after->data_type, Type::Snapshot) << "an update went on over the one left out";
    EXPECT_GE(after->last_update_id.value_or(0), held);
    push_next();
    std::size_t deltas = 0;
    while (auto more = next(books, std::chrono::milliseconds(60))) {
        EXPECT_EQ(more->data_type, Type::Delta);
        ++deltas;
    }
    EXPECT_GE(deltas, 1u) << "the book did not go on after its new snapshot";
}

} // namespace vx_exchanges::kit::testing
