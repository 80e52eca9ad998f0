#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "zorvane/trader/trade/closed_trade.hpp"
#include "zorvane/trader/trade/condense.hpp"
#include "zorvane/trader/trade/opened_trade.hpp"
#include "zorvane/trader/trade/position.hpp"

namespace zorvane::trader::trade {

using vx_core::utils::debug_text;

std::string debug_string(const OpenedTrade& t) {
    return fmt::format("OpenedTrade {{ quantity: {}, side: {}, entry_price: {}, entry_time: {}, id: {} }}",
                       debug_text(t.quantity), debug_text(t.side), debug_text(t.entry_price),
                       debug_text(t.entry_time), debug_text(t.id));
}

std::string debug_string(const ClosedTrade& t) {
    return fmt::format("ClosedTrade {{ quantity: {}, entry_price: {}, entry_time: {}, exit_price: {}, exit_time: {}, "
                       "id: {}, exchange_order_id: {}, client_order_id: {}, side: {} }}",
                       debug_text(t.quantity), debug_text(t.entry_price), debug_text(t.entry_time),
                       debug_text(t.exit_price), debug_text(t.exit_time), debug_text(t.id),
                       debug_text(t.exchange_order_id), debug_text(t.client_order_id), debug_text(t.side));
}

std::string debug_string(const PositionData& d) {
    return fmt::format("PositionData {{ quantity: {}, avg_price: {} }}", debug_text(d.quantity),
                       debug_text(d.avg_price));
}

std::string debug_string(const Position& p) {
    return fmt::format("Position {{ long: {}, short: {} }}", debug_string(p.long_), debug_string(p.short_));
}

namespace {

// Positions of the trades in stable entry-time order. The books append trades
// as they happen, so the list is nearly always in order already.
template <typename T, typename TimeOf>
std::vector<std::size_t> time_order(const std::vector<T>& trades, TimeOf time_of) {
    std::vector<std::size_t> order(trades.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return time_of(trades[a]) < time_of(trades[b]); });
    return order;
}

template <typename T, typename TimeOf>
bool in_time_order(const std::vector<T>& trades, TimeOf time_of) {
    return std::is_sorted(trades.begin(), trades.end(),
                          [&](const T& a, const T& b) { return time_of(a) < time_of(b); });
}

// Visits the trades in stable entry-time order without copying them.
template <typename T, typename F>
void for_each_in_time_order(const std::vector<T>& trades, F f) {
    const auto time_of = [](const T& t) { return t.entry_time; };
    if (in_time_order(trades, time_of)) {
        for (const T& t : trades)
            f(t);
        return;
    }
    for (std::size_t i : time_order(trades, time_of))
        f(trades[i]);
}

const OpenedTrade& earliest(const std::vector<OpenedTrade>& trades) {
    return *std::min_element(trades.begin(), trades.end(),
                             [](const OpenedTrade& a, const OpenedTrade& b) { return a.entry_time < b.entry_time; });
}

Result<OpenedSummary> summarize_non_empty(const std::vector<OpenedTrade>& trades) {
    const OpenedTrade& first = earliest(trades);
    OpenedSummary out;
    out.side = first.side;
    out.entry_time = first.entry_time;
    double weighted = 0.0;
    bool same_side = true;
    for_each_in_time_order(trades, [&](const OpenedTrade& t) {
        if (t.side != first.side)
            same_side = false;
        out.quantity += t.quantity;
        weighted += t.quantity * t.entry_price;
    });
    if (!same_side)
        return fail(fmt::format("Failed condensing opened trades: Opened trades should have same side of '{}'.",
                                first.side));
    out.entry_price = weighted / out.quantity;
    return out;
}

// Each trade against the earliest, in time order; the first mismatch names the failure.
Result<void> check_closed(const std::vector<ClosedTrade>& trades, const ClosedTrade& first) {
    std::string reason;
    for_each_in_time_order(trades, [&](const ClosedTrade& t) {
        if (!reason.empty())
            return;
        if (t.side != first.side)
            reason = fmt::format("Closed trades should have same side of '{}'.", first.side);
        else if (t.entry_price != first.entry_price)
            reason = fmt::format("Closed trades should have same entry_price of '{}'",
                                 vx_core::utils::display_float(first.entry_price));
        else if (t.entry_time != first.entry_time)
            reason = fmt::format("Closed trades should have same entry_time of '{}'",
                                 vx_core::utils::time::to_rfc3339(first.entry_time));
    });
    if (!reason.empty())
        return fail("Failed condensing closed trades: " + reason);
    return {};
}

const ClosedTrade& earliest(const std::vector<ClosedTrade>& trades) {
    return *std::min_element(trades.begin(), trades.end(),
                             [](const ClosedTrade& a, const ClosedTrade& b) { return a.entry_time < b.entry_time; });
}

} // namespace

Result<std::optional<OpenedSummary>> summarize_opened_trades(const std::vector<OpenedTrade>& trades) {
    if (trades.empty())
        return std::optional<OpenedSummary>();
    if (trades.size() == 1)
        return OpenedSummary{trades[0].quantity, trades[0].entry_price, trades[0].entry_time, trades[0].side};
    auto summary = summarize_non_empty(trades);
    if (!summary)
        return std::unexpected(std::move(summary.error()));
    return std::optional<OpenedSummary>(*summary);
}

Result<std::optional<OpenedTrade>> condense_opened_trades(std::vector<OpenedTrade> trades) {
    if (trades.empty())
        return std::optional<OpenedTrade>();
    if (trades.size() == 1)
        return std::optional<OpenedTrade>(std::move(trades[0]));
    auto summary = summarize_non_empty(trades);
    if (!summary)
        return std::unexpected(std::move(summary.error()));
    OpenedTrade out = earliest(trades);
    out.quantity = summary->quantity;
    out.entry_price = summary->entry_price;
    return std::optional<OpenedTrade>(std::move(out));
}

Result<std::optional<double>> closed_quantity(const std::vector<ClosedTrade>& trades) {
    if (trades.empty())
        return std::optional<double>();
    if (trades.size() == 1)
        return std::optional<double>(trades[0].quantity);
    if (auto checked = check_closed(trades, earliest(trades)); !checked)
        return std::unexpected(std::move(checked.error()));
    double quantity = 0.0;
    for_each_in_time_order(trades, [&](const ClosedTrade& t) { quantity += t.quantity; });
    return std::optional<double>(quantity);
}

Result<std::optional<ClosedTrade>> condense_closed_trades(std::vector<ClosedTrade> trades) {
    if (trades.empty())
        return std::optional<ClosedTrade>();
    if (trades.size() == 1)
        return std::optional<ClosedTrade>(std::move(trades[0]));
    const ClosedTrade& first = earliest(trades);
    if (auto checked = check_closed(trades, first); !checked)
        return std::unexpected(std::move(checked.error()));
    ClosedTrade out = first;
    double quantity = 0.0;
    double weighted = 0.0;
    const ClosedTrade* last = nullptr;
    for_each_in_time_order(trades, [&](const ClosedTrade& t) {
        quantity += t.quantity;
        weighted += t.quantity * t.exit_price;
        last = &t;
    });
    out.quantity = quantity;
    out.exit_price = weighted / quantity;
    out.exit_time = last->exit_time;
    return std::optional<ClosedTrade>(std::move(out));
}

} // namespace zorvane::trader::trade
