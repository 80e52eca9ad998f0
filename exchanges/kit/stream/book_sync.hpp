#pragma once

// The sequence keeping of a local order book that starts from a REST
// snapshot and continues with numbered updates, per symbol. A venue names
// its rule for "this update continues the last one":
//   NextId:     it starts at the last update's end + 1 (U == last u + 1);
//   PreviousId: it names the last update's end as its previous (pu == last u).
// The first update after a snapshot must span the snapshot's id + 1
// (first <= id + 1 <= final). A gap resets the symbol: the update is dropped
// and the next one asks for a new snapshot; so does an update that starts
// after the snapshot's id + 1 (the snapshot is older than the stream).
// Pure state, no I/O: the venue's task asks, fetches and forwards.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vx_exchanges::kit::stream {

enum class SequenceRule : std::uint8_t { NextId, PreviousId };

// The ids an update carries; `previous` only under PreviousId.
struct UpdateIds {
    std::uint64_t first = 0;
    std::uint64_t final = 0;
    std::uint64_t previous = 0;
};

class BookSync {
public:
    enum class Step : std::uint8_t { NeedSnapshot, Forward, Drop };

    explicit BookSync(SequenceRule rule) : rule_(rule) {}

    // What to do with an update of the symbol.
    Step judge(const std::string& symbol, UpdateIds ids) {
        State& s = states_[symbol];
        if (s.last != 0) {
            const bool continues = rule_ == SequenceRule::NextId ? ids.first == s.last + 1 : ids.previous == s.last;
            if (continues)
                return Step::Forward;
            s = State{};
            return Step::Drop;
        }
        if (s.snapshot == 0)
            return Step::NeedSnapshot;
        if (ids.first > s.snapshot + 1) {
            s = State{};
            return Step::Drop;
        }
        if (ids.final < s.snapshot + 1)
            return Step::Drop;
        return Step::Forward;
    }
    void snapshot_taken(const std::string& symbol, std::uint64_t snapshot_id) { states_[symbol] = State{snapshot_id, 0}; }
    void forwarded(const std::string& symbol, std::uint64_t final_id) { states_[symbol].last = final_id; }

private:
    struct State {
        std::uint64_t snapshot = 0; // the id of the snapshot in force
        std::uint64_t last = 0;     // the end of the last update forwarded
    };
    SequenceRule rule_;
    std::unordered_map<std::string, State> states_;
};

} // namespace vx_exchanges::kit::stream
