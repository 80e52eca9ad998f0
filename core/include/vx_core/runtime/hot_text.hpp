#pragma once

// The code a profile-guided build found hot, kept in the caches by a lane
// that polls. On a virtual machine a path left alone for a few milliseconds
// runs several times slower, most of it for code lines fetched again from
// memory; rehearsals keep an order's own steps warm, but not the frame's way
// to the handler (its steps change the books). A profiled build lays all of
// its hot code out together (about a megabyte), and the link (link/hot_text.ld)
// marks where it lies, so a polling lane can read it through while idle.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vx_core::runtime {

// The hot code of this binary, empty where its build laid none out (built
// without a profile) or its link left it unmarked.
std::span<const std::byte> hot_text() noexcept;

// How many passes over the hot code polling lanes of this process started
// (for tests and benches).
std::size_t hot_text_passes() noexcept;

// Reads one byte of every 64-byte line of a span, a chunk at a time: a pass
// over a megabyte never keeps a polling thread from its work for long. Never
// reads outside the span.
class TextSweep {
public:
    static constexpr std::size_t kLine = 64;

    explicit TextSweep(std::span<const std::byte> text) noexcept;

    // A pass from the first line again.
    void start() noexcept { next_ = first_; }
    bool done() const noexcept { return next_ >= end_; }
    // Reads up to `lines` lines of the pass under way; returns how many.
    std::size_t step(std::size_t lines) noexcept;

private:
    // Addresses as numbers: a step past the last line leaves the span.
    std::uintptr_t first_;
    std::uintptr_t next_;
    std::uintptr_t end_;
};

} // namespace vx_core::runtime
