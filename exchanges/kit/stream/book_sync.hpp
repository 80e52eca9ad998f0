#pragma once

// The sequence keeping of a local order book that starts from a REST
// snapshot and continues with numbered updates, per symbol (one stream may
// carry several). A venue names its rule for "this update continues the
// last one passed on":
//   NextId:      it starts right after it (U == last u + 1);
//   PreviousId:  it names it as its previous (pu == last u);
//   Overlapping: it may overlap it: one it already covers (u <= last u) is
//                dropped, one that starts past last u + 1 is a gap.
// Under every rule the first update after a snapshot must reach past it
// (final >= id + 1; one that does not is dropped) and start no later than
// id + 1 (one that starts later is a gap: the snapshot is older than the
// stream). A gap resets the symbol: the update is dropped and the next one
// asks for a new snapshot. Pure state, no I/O: snapshot_book.hpp's task
// asks, fetches and forwards.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vx_exchanges::kit::stream {

enum class SequenceRule : std::uint8_t { NextId, PreviousId, Overlapping };

// The ids an update carries; `previous` only under PreviousId.
struct UpdateIds {
    std::uint64_t first = 0;
    std::uint64_t final = 0;
    std::uint64_t previous = 0;
};

class BookSync {
public:
    enum class Step : std::uint8_t {
        NeedSnapshot, // no snapshot yet: fetch one, hand it to snapshot_taken(), then ask again
        Forward,      // in step: pass it on and tell forwarded()
        Drop,         // already covered: leave it out
        Resync,       // a gap: leave it out; the next update asks for a new snapshot
    };

    explicit BookSync(SequenceRule rule) : rule_(rule) {}

    // What to do with an update of the symbol.
    Step step(std::string_view symbol, UpdateIds ids) {
        const auto found = states_.find(std::string(symbol));
        if (found == states_.end())
            return Step::NeedSnapshot;
        State& s = found->second;
        if (!s.passed || rule_ == SequenceRule::Overlapping) {
            const std::uint64_t held = s.passed ? s.last : s.snapshot;
            if (ids.final <= held)
                return Step::Drop;
            if (ids.first > held + 1)
                return reset(found);
            return Step::Forward;
        }
        const bool continues = rule_ == SequenceRule::NextId ? ids.first == s.last + 1 : ids.previous == s.last;
        return continues ? Step::Forward : reset(found);
    }
    // The same with a gap reported as a Drop.
    Step judge(std::string_view symbol, UpdateIds ids) {
        const Step s = step(symbol, ids);
        return s == Step::Resync ? Step::Drop : s;
    }

    // The snapshot of the symbol was passed on; it covers the ids up to `id`.
    void snapshot_taken(std::string_view symbol, std::uint64_t id) {
        states_.insert_or_assign(std::string(symbol), State{id, 0, false});
    }
    // An update of the symbol ending at `final_id` was passed on.
    void forwarded(std::string_view symbol, std::uint64_t final_id) {
        const auto found = states_.find(std::string(symbol));
        if (found == states_.end())
            return;
        found->second.last = final_id;
        found->second.passed = true;
    }
    // The symbol's book stopped matching what was passed on (an update in
    // step was refused): its next update asks for a new snapshot.
    void forget(std::string_view symbol) { states_.erase(std::string(symbol)); }
    // The last id passed on for the symbol (the snapshot's before any
    // update), 0 without a snapshot.
    std::uint64_t last_id(std::string_view symbol) const {
        const auto found = states_.find(std::string(symbol));
        if (found == states_.end())
            return 0;
        return found->second.passed ? found->second.last : found->second.snapshot;
    }

private:
    struct State {
        std::uint64_t snapshot = 0; // the id of the snapshot in force
        std::uint64_t last = 0;     // the end of the last update passed on
        bool passed = false;        // an update was passed on since the snapshot
    };
    using States = std::unordered_map<std::string, State>;

    Step reset(States::iterator found) {
        states_.erase(found);
        return Step::Resync;
    }

    SequenceRule rule_;
    States states_;
};

} // namespace vx_exchanges::kit::stream
