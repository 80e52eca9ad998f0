#include "vx_core/runtime/frame_pool.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace vx_core::runtime::frame_pool {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif

constexpr std::size_t kClasses = kLargest / kGrain;
constexpr std::size_t kMallocAlign = alignof(std::max_align_t);
static_assert(kKeptPerClass <= UINT8_MAX);

struct Block {
    Block* next;
};

// Trivially destructible, so one thread-local access reaches it and it stays
// readable after the thread's other thread-local objects have ended: blocks
// freed from their destructors then go straight to free().
struct Lists {
    Block* head[kClasses];
    std::uint8_t listed[kClasses];
    Counts counts;
    bool reaper = false; // a Reaper frees the lists at thread exit
    bool gone = false;   // it did
};
constinit thread_local Lists lists{};

struct Reaper {
    ~Reaper() {
        Lists& own = lists;
        for (std::size_t index = 0; index < kClasses; ++index) {
            while (Block* block = own.head[index]) {
                own.head[index] = block->next;
                std::free(block);
            }
            own.listed[index] = 0;
        }
        own.counts.kept = 0;
        own.gone = true;
    }
};

[[gnu::noinline]] void arm_reaper(Lists& own) {
    static thread_local Reaper reaper;
    (void)reaper;
    own.reaper = true;
}

// This thread's lists, reached once per call: the compiler would otherwise
// look the thread-local up again on each path that uses it.
Lists& own_lists() noexcept {
    Lists* own = &lists;
    asm("" : "+r"(own));
    return *own;
}

std::size_t class_of(std::size_t size) noexcept { return size == 0 ? 0 : (size - 1) / kGrain; }

void* fresh(std::size_t bytes, std::size_t align) {
    void* block = align > kMallocAlign ? std::aligned_alloc(align, (bytes + align - 1) / align * align)
                                       : std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

} // namespace

void* allocate(std::size_t size, std::size_t align) {
    if (!kPooling || size > kLargest)
        return fresh(size == 0 ? 1 : size, align);
    const std::size_t index = class_of(size);
    // The whole class, so that the block can serve any size of it later, on
    // whichever thread frees it.
    const std::size_t bytes = (index + 1) * kGrain;
    Lists& own = own_lists();
    // A listed block is aligned only as malloc aligns.
    if (align <= kMallocAlign) {
        if (Block* block = own.head[index]) {
            own.head[index] = block->next;
            --own.listed[index];
            own.counts.kept -= bytes;
            ++own.counts.reused;
            return block;
        }
    }
    ++own.counts.fresh;
    return fresh(bytes, align);
}

void deallocate(void* pointer, std::size_t size) noexcept {
    if (!pointer)
        return;
    if (!kPooling || size > kLargest) {
        std::free(pointer);
        return;
    }
    const std::size_t index = class_of(size);
    Lists& own = own_lists();
    if (own.gone || own.listed[index] == kKeptPerClass) {
        std::free(pointer);
        return;
    }
    if (!own.reaper) [[unlikely]]
        arm_reaper(own);
    Block* block = static_cast<Block*>(pointer);
    block->next = own.head[index];
    own.head[index] = block;
    ++own.listed[index];
    own.counts.kept += (index + 1) * kGrain;
}

bool pooling() noexcept { return kPooling; }

Counts counts() noexcept { return lists.counts; }

} // namespace vx_core::runtime::frame_pool
