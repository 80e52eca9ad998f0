"""A moving-average crossover: long when the fast average of the closes
crosses above the slow one, with a take-profit and a stop-loss set once the
entry has filled; the position is closed when the fast average crosses back
below."""

from __future__ import annotations

from zorvane.models import Interval, OrderParams, OrderSide, OrderSize, OrderSizeUnit


class MovingAverageCrossover:
    def __init__(self, fast: int = 10, slow: int = 30, quantity: float = 0.1,
                 take_profit: float = 0.004, stop_loss: float = 0.002, interval: Interval = Interval.OneMinute):
        if not 0 < fast < slow:
            raise ValueError("fast must be positive and shorter than slow")
        self.fast = fast
        self.slow = slow
        self.quantity = quantity
        self.take_profit = take_profit
        self.stop_loss = stop_loss
        self.interval = interval
        self.entries = 0
        self.open_id: str | None = None
        self.exit_placed = False
        self.performance = None
        # Running sums over the closes, so each candle costs O(1).
        self._closes: list[float] = []

    async def on_init(self, trader) -> None:
        pass

    async def on_candle_closed(self, trader, candle, candles) -> None:
        if candle.interval != self.interval:
            return
        closes = self._closes
        closes.append(candle.close)
        if len(closes) > self.slow + 1:
            del closes[0]
        if len(closes) <= self.slow:
            return
        fast_now = sum(closes[-self.fast:]) / self.fast
        slow_now = sum(closes[-self.slow:]) / self.slow
        fast_before = sum(closes[-self.fast - 1:-1]) / self.fast
        slow_before = sum(closes[-self.slow - 1:-1]) / self.slow

        if self.open_id is not None:
            # Decided here, candle by candle, never in the trade handlers:
            # those run alongside this one, and the run must not depend on
            # which finishes first.
            position = await trader.position()
            if position.long.quantity > 0 and not self.exit_placed:
                # The entry fills on the candle after it was placed; then the exits go in.
                price = position.long.avg_price
                await trader.exit(self.open_id, OrderSize(OrderSizeUnit.Percentage, 1.0),
                                  tp=price * (1 + self.take_profit), sl=price * (1 - self.stop_loss))
                self.exit_placed = True
            elif position.long.quantity == 0 and self.exit_placed:
                self.open_id = None  # the take-profit or the stop-loss ended it

        if fast_before <= slow_before and fast_now > slow_now and self.open_id is None:
            self.entries += 1
            self.open_id = f"long-{self.entries}"
            self.exit_placed = False
            await trader.entry(OrderParams(self.open_id, OrderSide.Buy, self.quantity))
        elif fast_before >= slow_before and fast_now < slow_now and self.open_id is not None and self.exit_placed:
            position = await trader.position()
            if position.long.quantity > 0:
                await trader.close(self.open_id, OrderSize(OrderSizeUnit.Base, position.long.quantity))

    async def on_order_update(self, trader, update) -> None:
        pass

    async def on_opened_trade(self, trader, trade) -> None:
        pass

    async def on_closed_trade(self, trader, trade) -> None:
        pass

    async def on_market_update(self, trader, equity, available) -> None:
        pass

    async def on_backtest_complete(self, trader, performance) -> None:
        self.performance = await trader.performance()

    async def on_copy_trade_update(self, trader, update) -> None:
        pass
