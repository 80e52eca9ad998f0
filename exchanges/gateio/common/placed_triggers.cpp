#include "gateio/common/placed_triggers.hpp"

#include <algorithm>
#include <charconv>

namespace vx_exchanges::gateio {

using vx_core::domain::exchanges::entities::CurrencyPair;

std::optional<std::uint64_t> numeric_id(std::string_view text) {
    std::uint64_t id = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || std::from_chars(text.data(), end, id).ptr != end)
        return std::nullopt;
    return id;
}

PlacedTriggers::Placement::~Placement() {
    if (memory_)
        memory_->ended(*this);
}

void PlacedTriggers::ended(Placement& placement) {
    {
        std::lock_guard lock(mutex_);
        const auto found =
            std::ranges::find(placing_, placement.symbol_, &std::pair<CurrencyPair, std::size_t>::first);
        if (found != placing_.end() && --found->second == 0)
            placing_.erase(found);
        // Remembered before the end is told: the id stays one that may be claimed.
        if (!placement.settled_ && placement.unanswered_) {
            const std::string client = placement.unanswered_->placed.client_order_id.value;
            lost_[client] = Lost{placement.symbol_, std::move(*placement.unanswered_), now_() + kLostFor};
        }
    }
    tell(PlacementChange{placement.symbol_, 0, {}});
}

PlacedTriggers::Placement PlacedTriggers::begin(CurrencyPair symbol, std::optional<Unanswered> unanswered) {
    if (unanswered) {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        unanswered->sent.sent_at = std::chrono::duration<double>(since_epoch).count();
    }
    std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(placing_, symbol, &std::pair<CurrencyPair, std::size_t>::first);
    if (found != placing_.end())
        ++found->second;
    else
        placing_.emplace_back(symbol, 1);
    return Placement(*this, std::move(symbol), std::move(unanswered));
}

void PlacedTriggers::Placement::placed(const PlacedTrigger& trigger) {
    if (!memory_)
        return;
    settled_ = true;
    std::optional<PlacementChange> change;
    {
        std::lock_guard lock(memory_->mutex_);
        change = memory_->record_locked(trigger, symbol_);
    }
    if (change)
        memory_->tell(*change);
}

std::optional<PlacementChange> PlacedTriggers::record_locked(const PlacedTrigger& trigger,
                                                             const CurrencyPair& symbol) {
    const std::string& client = trigger.client_order_id.value;
    by_client_[client] = trigger;
    const auto id = numeric_id(trigger.exchange_order_id.value);
    if (!id)
        return std::nullopt;
    client_by_id_[*id] = client;
    return PlacementChange{symbol, *id, client, ++records_};
}

std::optional<PlacedTrigger> PlacedTriggers::by_client(const std::string& client_order_id) {
    std::lock_guard lock(mutex_);
    if (const PlacedTrigger* found = by_client_.find(client_order_id))
        return *found;
    return std::nullopt;
}

std::optional<std::string> PlacedTriggers::client_of(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    if (const std::string* found = client_by_id_.find(id))
        return *found;
    return std::nullopt;
}

PlacedTriggers::Owner PlacedTriggers::owner_of(std::uint64_t id, const CurrencyPair& symbol) {
    // One look under one lock: a reply is recorded before its placement
    // ends, so an id is always either recorded or still may be.
    std::lock_guard lock(mutex_);
    if (const std::string* found = client_by_id_.find(id))
        return Owner{*found, false};
    return Owner{std::nullopt, placing_locked(symbol)};
}

bool PlacedTriggers::placing(const CurrencyPair& symbol) {
    std::lock_guard lock(mutex_);
    return placing_locked(symbol);
}

bool PlacedTriggers::unsettled(const CurrencyPair& symbol, std::uint64_t heard) {
    std::lock_guard lock(mutex_);
    return records_ > heard || placing_locked(symbol);
}

std::uint64_t PlacedTriggers::records() {
    std::lock_guard lock(mutex_);
    return records_;
}

void PlacedTriggers::forget_lost_locked() {
    const auto now = now_();
    for (const std::string& client : lost_.keys()) {
        const Lost* lost = lost_.find(client);
        if (lost && lost->until <= now)
            lost_.erase(client);
    }
}

bool PlacedTriggers::placing_locked(const CurrencyPair& symbol) {
    if (std::ranges::find(placing_, symbol, &std::pair<CurrencyPair, std::size_t>::first) != placing_.end())
        return true;
    forget_lost_locked();
    for (const std::string& client : lost_.keys()) {
        const Lost* lost = lost_.find(client);
        if (lost && lost->symbol == symbol)
            return true;
    }
    return false;
}

std::optional<SentTrigger> PlacedTriggers::lost(const std::string& client_order_id) {
    std::lock_guard lock(mutex_);
    forget_lost_locked();
    const Lost* lost = lost_.find(client_order_id);
    if (!lost)
        return std::nullopt;
    return lost->unanswered.sent;
}

std::optional<PlacedTrigger> PlacedTriggers::claim(const std::string& client_order_id, std::uint64_t id) {
    std::optional<PlacementChange> change;
    PlacedTrigger trigger;
    {
        std::lock_guard lock(mutex_);
        forget_lost_locked();
        Lost* lost = lost_.find(client_order_id);
        if (!lost)
            return std::nullopt;
        if (const std::string* owner = client_by_id_.find(id); owner && *owner != client_order_id)
            return std::nullopt;
        trigger = std::move(lost->unanswered.placed);
        trigger.exchange_order_id.value = std::to_string(id);
        trigger.orig.id = id;
        const CurrencyPair symbol = lost->symbol;
        lost_.erase(client_order_id);
        change = record_locked(trigger, symbol);
    }
    if (change)
        tell(*change);
    return trigger;
}

std::optional<PlacedTriggers::Clock::time_point> PlacedTriggers::next_forgotten() {
    std::lock_guard lock(mutex_);
    forget_lost_locked();
    std::optional<Clock::time_point> first;
    for (const std::string& client : lost_.keys()) {
        const Lost* lost = lost_.find(client);
        if (lost && (!first || lost->until < *first))
            first = lost->until;
    }
    return first;
}

void PlacedTriggers::forget(const std::string& client_order_id) {
    std::lock_guard lock(mutex_);
    by_client_.erase(client_order_id);
}

std::shared_ptr<const PlacedTriggers::Watcher> PlacedTriggers::watch(Watcher watcher) {
    auto handle = std::make_shared<const Watcher>(std::move(watcher));
    std::lock_guard lock(mutex_);
    std::erase_if(watchers_, [](const auto& weak) { return weak.expired(); });
    watchers_.push_back(handle);
    return handle;
}

void PlacedTriggers::tell(const PlacementChange& change) {
    std::vector<std::shared_ptr<const Watcher>> live;
    {
        std::lock_guard lock(mutex_);
        for (const auto& weak : watchers_)
            if (auto watcher = weak.lock())
                live.push_back(std::move(watcher));
    }
    for (const auto& watcher : live)
        (*watcher)(change);
}

PlacedTriggers& placed_triggers(gateio::models::Settlement settlement) {
    // Never freed: detached stream tasks may still ask after the statics go.
    static auto* quanto = new PlacedTriggers();
    static auto* contracts = new PlacedTriggers();
    return settlement == gateio::models::Settlement::Quanto ? *quanto : *contracts;
}

} // namespace vx_exchanges::gateio
