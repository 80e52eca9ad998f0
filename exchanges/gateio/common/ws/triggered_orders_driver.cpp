#include "gateio/common/ws/triggered_orders_driver.hpp"

#include <optional>
#include <utility>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace vx_exchanges::gateio::ws {

struct TriggeredOrdersDriver::Timer {
    explicit Timer(const boost::asio::any_io_executor& executor) : timer(executor) {}
    boost::asio::steady_timer timer;
    std::optional<TriggeredOrders::Clock::time_point> set_for;
};

TriggeredOrdersDriver::TriggeredOrdersDriver(boost::asio::any_io_executor executor, PlacedTriggers& placed,
                                             std::shared_ptr<kit::stream::OrderInlet> inlet)
    : executor_(std::move(executor)), tied_(placed), inlet_(std::move(inlet)),
      timer_(std::make_unique<Timer>(executor_)) {}

TriggeredOrdersDriver::~TriggeredOrdersDriver() = default;

std::shared_ptr<TriggeredOrdersDriver> TriggeredOrdersDriver::start(boost::asio::any_io_executor executor,
                                                                    PlacedTriggers& placed,
                                                                    std::shared_ptr<kit::stream::OrderInlet> inlet) {
    std::shared_ptr<TriggeredOrdersDriver> driver(
        new TriggeredOrdersDriver(std::move(executor), placed, std::move(inlet)));
    // Weakly: the memory outlives every listener.
    driver->watching_ = placed.watch([weak = std::weak_ptr<TriggeredOrdersDriver>(driver),
                                      executor = driver->executor_](const PlacementChange& change) {
        boost::asio::post(executor, [weak, change] {
            if (auto alive = weak.lock())
                alive->placement_changed(change);
        });
    });
    // Those recorded before it watched send no news.
    driver->tied_.heard_until(placed.records());
    return driver;
}

std::vector<TriggeredOrdersDriver::Update> TriggeredOrdersDriver::trigger_changed(
    const gateio::models::PriceTriggeredOrder& order, Update update) {
    auto told = tied_.trigger_changed(order, std::move(update));
    arm();
    return told;
}

std::vector<TriggeredOrdersDriver::Update> TriggeredOrdersDriver::order_changed(Update update) {
    auto told = tied_.order_changed(std::move(update), TriggeredOrders::Clock::now());
    arm();
    return told;
}

void TriggeredOrdersDriver::placement_changed(const PlacementChange& change) {
    inlet_->tell(tied_.placement_changed(change));
    arm();
}

void TriggeredOrdersDriver::expired() {
    timer_->set_for.reset();
    inlet_->tell(tied_.expire(TriggeredOrders::Clock::now()));
    arm();
}

void TriggeredOrdersDriver::arm() {
    const auto next = tied_.next_expiry();
    if (!next || (timer_->set_for && *timer_->set_for <= *next))
        return;
    timer_->set_for = *next;
    timer_->timer.expires_at(*next); // a wait set for later ends, aborted
    timer_->timer.async_wait(
        boost::asio::bind_executor(executor_, [weak = weak_from_this()](const boost::system::error_code& error) {
            if (error)
                return;
            if (auto alive = weak.lock())
                alive->expired();
        }));
}

} // namespace vx_exchanges::gateio::ws
