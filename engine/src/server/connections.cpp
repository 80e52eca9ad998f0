#include "connections.hpp"

namespace zorvane::server::detail {

std::size_t Connections::open() const {
    std::lock_guard lock(mutex_);
    return open_;
}

Connections::SlotPtr Connections::admit(std::function<void()> shed) {
    auto slot = std::make_shared<Slot>();
    slot->shed_action = std::move(shed);
    SlotPtr victim;
    {
        std::lock_guard lock(mutex_);
        if (open_ >= limit_) {
            if (idle_.empty())
                return nullptr;
            victim = idle_.front();
            idle_.pop_front();
            victim->idle = false;
            victim->shed = true;
            --open_;
        }
        ++open_;
        slot->idle = true;
        slot->idle_entry = idle_.insert(idle_.end(), slot);
    }
    if (victim && victim->shed_action)
        victim->shed_action();
    return slot;
}

bool Connections::set_idle(const SlotPtr& slot, bool idle) {
    std::lock_guard lock(mutex_);
    if (slot->shed)
        return false;
    if (idle && !slot->idle)
        slot->idle_entry = idle_.insert(idle_.end(), slot);
    else if (!idle && slot->idle)
        idle_.erase(slot->idle_entry);
    slot->idle = idle;
    return true;
}

void Connections::leave(const SlotPtr& slot) {
    std::lock_guard lock(mutex_);
    if (slot->shed)
        return;
    if (slot->idle)
        idle_.erase(slot->idle_entry);
    slot->idle = false;
    slot->shed = true;
    --open_;
}

} // namespace zorvane::server::detail
