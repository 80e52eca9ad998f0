#pragma once

// Runs the tie of one unified order listener's stops (TriggeredOrders) on
// the listener's executor: its two feeds hand it their pushes there; the
// settlement's memory of placed trigger orders tells it of each reply and
// each placement's end, from the REST client's thread, posted there; a
// timer ends the wait of held orders. What the last two release goes into
// the listener through its inlet, after what the feeds told before.

#include <memory>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "gateio/common/placed_triggers.hpp"
#include "gateio/common/ws/triggered_orders.hpp"
#include "kit/stream/venue_client.hpp"

namespace vx_exchanges::gateio::ws {

class TriggeredOrdersDriver : public std::enable_shared_from_this<TriggeredOrdersDriver> {
public:
    using Update = TriggeredOrders::Update;

    static std::shared_ptr<TriggeredOrdersDriver> start(boost::asio::any_io_executor executor, PlacedTriggers& placed,
                                                        std::shared_ptr<kit::stream::OrderInlet> inlet);
    ~TriggeredOrdersDriver();

    // On the executor: what to tell for a feed's push (TriggeredOrders).
    std::vector<Update> trigger_changed(const gateio::models::PriceTriggeredOrder& order, Update update);
    std::vector<Update> order_changed(Update update);

private:
    struct Timer;
    TriggeredOrdersDriver(boost::asio::any_io_executor executor, PlacedTriggers& placed,
                          std::shared_ptr<kit::stream::OrderInlet> inlet);

    void placement_changed(const PlacementChange& change);
    void expired();
    // The timer set for the first held order's wait, if it is not already.
    void arm();

    boost::asio::any_io_executor executor_;
    TriggeredOrders tied_;
    std::shared_ptr<kit::stream::OrderInlet> inlet_;
    std::unique_ptr<Timer> timer_;
    std::shared_ptr<const PlacedTriggers::Watcher> watching_;
};

} // namespace vx_exchanges::gateio::ws
