#include "gateio/common/placed_triggers.hpp"

#include <algorithm>
#include <charconv>

namespace vx_exchanges::gateio {

using vx_core::domain::exchanges::entities::CurrencyPair;

PlacedTriggers::Placement::~Placement() {
    if (!memory_)
        return;
    {
        std::lock_guard lock(memory_->mutex_);
        auto& placing = memory_->placing_;
        const auto found = std::ranges::find(placing, symbol_, &std::pair<CurrencyPair, std::size_t>::first);
        if (found != placing.end() && --found->second == 0)
            placing.erase(found);
    }
    memory_->tell(PlacementChange{symbol_, 0, {}});
}

PlacedTriggers::Placement PlacedTriggers::begin(CurrencyPair symbol) {
    std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(placing_, symbol, &std::pair<CurrencyPair, std::size_t>::first);
    if (found != placing_.end())
        ++found->second;
    else
        placing_.emplace_back(symbol, 1);
    return Placement(*this, std::move(symbol));
}

void PlacedTriggers::Placement::placed(const PlacedTrigger& trigger) {
    if (memory_)
        memory_->record(trigger, symbol_);
}

void PlacedTriggers::record(const PlacedTrigger& trigger, const CurrencyPair& symbol) {
    const std::string& client = trigger.client_order_id.value;
    const std::string& text = trigger.exchange_order_id.value;
    std::uint64_t id = 0;
    const bool numbered = std::from_chars(text.data(), text.data() + text.size(), id).ptr == text.data() + text.size();
    if (!numbered || text.empty()) {
        std::lock_guard lock(mutex_);
        by_client_[client] = trigger;
        return;
    }
    std::uint64_t record = 0;
    {
        std::lock_guard lock(mutex_);
        by_client_[client] = trigger;
        client_by_id_[id] = client;
        record = ++records_;
    }
    tell(PlacementChange{symbol, id, client, record});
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

bool PlacedTriggers::placing_locked(const CurrencyPair& symbol) const {
    return std::ranges::find(placing_, symbol, &std::pair<CurrencyPair, std::size_t>::first) != placing_.end();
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
