#include "vx_core/runtime/hot_text.hpp"

// Defined by link/hot_text.ld around the hot code; weak, so that a binary
// linked without the script sees none.
extern "C" {
extern const std::byte __zorvane_hot_text_begin[] __attribute__((weak));
extern const std::byte __zorvane_hot_text_end[] __attribute__((weak));
}

namespace vx_core::runtime {

std::span<const std::byte> hot_text() noexcept {
    const std::byte* begin = __zorvane_hot_text_begin;
    const std::byte* end = __zorvane_hot_text_end;
    if (begin == nullptr || end == nullptr || end <= begin)
        return {};
    return {begin, end};
}

// No pass under way until the first start(). The first read is the span's
// first byte, each next one the start of a line, so none falls outside it.
TextSweep::TextSweep(std::span<const std::byte> text) noexcept
    : first_(reinterpret_cast<std::uintptr_t>(text.data())), next_(first_ + text.size()),
      end_(first_ + text.size()) {}

std::size_t TextSweep::step(std::size_t lines) noexcept {
    std::size_t read = 0;
    for (; read < lines && next_ < end_; ++read) {
        (void)*reinterpret_cast<const volatile std::byte*>(next_);
        next_ += kLine - next_ % kLine;
    }
    return read;
}

} // namespace vx_core::runtime
