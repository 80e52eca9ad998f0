"""An order's life in a live run, on Bybit linear and Binance COIN-M (docs/paper-and-live.md lists both as
tested end to end): a flip that leaves nothing of the old entry at the venue, an entry and its exits in
one handler call, a stop entry that waits at the venue untriggered until the venue triggers it. Each
scenario ends by asking the fake venue what it still holds and what position it counts: both must equal
the run's books (`position()`, and no order of the run left over).

What the books must do comes from the engine's user docs: docs/strategies.md ("An `entry` on the other
side of the current entry (a flip) closes the current entry's whole quantity at market first"; a stop
entry "waits for its trigger, in its direction, and then enters as a market (stop market) ... entry ...
on the venue in a live run"), docs/paper-and-live.md ("An exit's take-profit and stop-loss go to the
exchange as conditional orders"; "An order the exchange accepted is in the books at once, its margin and
fee reserved"). What the venue does with a conditional order comes from its docs (see each fake's header).
"""

from __future__ import annotations

import asyncio
import contextlib
from dataclasses import dataclass

import pytest

from common import async_wait_until, clean
from live_support import ScriptedStrategy
from test_binance_coinm import bybit_history, coinm_pair  # noqa: F401  (fixtures of the COIN-M runs)
from test_binance_coinm import start as start_coinm
from test_bybit_live import start_run as start_bybit
from test_bybit_live import stop_run

MARK = 30_000.0  # both fakes' market price at the start of a scenario
LEVERAGE = 1.0   # both venues' live configurations


@dataclass(frozen=True)
class Held:
    """An order the venue still holds open, in the venue's own units (BTC on Bybit linear, contracts of
    100 USD on COIN-M): a conditional one still waiting has its trigger and the way the price must go."""
    side: str                 # BUY or SELL
    qty: float
    price: float | None       # a limit order's price
    trigger: float | None     # a waiting conditional order's trigger
    direction: str | None     # "Up" or "Down" for a waiting conditional order


class LiveVenue:
    """A venue of these scenarios: its fake (made fresh by its fixture), the management service and Tardis."""

    fixture = ""

    def __init__(self, request) -> None:
        self.fake = request.getfixturevalue(self.fixture)
        self.mgmt, self.tardis = request.getfixturevalue("mgmt"), request.getfixturevalue("tardis")

    def move_price(self, price: float) -> None:
        self.fake.move_price(price)


class BybitLinear(LiveVenue):
    """Bybit linear BTCUSDT: conditional orders are orders with `triggerPrice` and `triggerDirection` 1 (rise)
    or 2 (fall), `Untriggered` until the market reaches the trigger (docs/v5/order/create-order.mdx)."""

    fixture = "bybit"
    qty = 0.01

    async def start(self, strategy):
        return await start_bybit(self.fake, self.mgmt, self.tardis, strategy)

    def held(self) -> list[Held]:
        return [Held(o.side.upper(), o.qty, o.price if o.order_type == "Limit" else None,
                     o.trigger_price if o.status == "Untriggered" else None,
                     {1: "Up", 2: "Down"}.get(o.trigger_direction) if o.status == "Untriggered" else None)
                for o in self.fake.open_orders()]

    def position(self) -> float:
        return self.fake.signed_position()

    def fill_pushes(self) -> list[float]:
        return [e["t"] for e in self.fake.ws_log if e.get("dir") == "out" and e.get("topic") == "order"
                and e.get("status") == "Filled"]

    def margin(self, qty: float, price: float) -> float:
        return qty * price / LEVERAGE


class BinanceCoinm(LiveVenue):
    """Binance COIN-M BTCUSD_PERP in contracts: conditional orders live in the Algo Service (`POST
    /dapi/v1/algoOrder`), `NEW` until triggered; a stop waits for a buy's price to rise (a sell's to fall),
    a take profit the other way."""

    fixture = "coinm"
    qty = 2.0

    def __init__(self, request) -> None:
        request.getfixturevalue("bybit_history")
        super().__init__(request)

    async def start(self, strategy):
        return await start_coinm(self.fake, self.mgmt, self.tardis, strategy, 0.5)

    def held(self) -> list[Held]:
        plain = [Held(o.side, float(o.qty - o.executed), o.price if o.order_type == "LIMIT" else None, None, None)
                 for o in self.fake.open_orders()]
        waiting = []
        for a in self.fake.open_algos():
            rises = (a.order_type in ("STOP", "STOP_MARKET")) == (a.side == "BUY")
            limit = a.order_type in ("STOP", "TAKE_PROFIT")
            waiting.append(Held(a.side, float(a.qty or 0), float(a.price) if limit else None, float(a.trigger),
                                "Up" if rises else "Down"))
        return plain + waiting

    def position(self) -> float:
        return float(self.fake.position_amt("BTCUSD_PERP"))

    def fill_pushes(self) -> list[float]:
        return [e["t"] for e in self.fake.ws_log if e.get("dir") == "out" and e.get("event") == "ORDER_TRADE_UPDATE"
                and e.get("status") == "FILLED"]

    def margin(self, qty: float, price: float) -> float:
        return qty * 100 / price / LEVERAGE


@pytest.fixture(params=[BybitLinear, BinanceCoinm], ids=["bybit-linear", "binance-coinm"])
def venue(request):
    return request.param(request)


@contextlib.asynccontextmanager
async def live(venue, strategy):
    """A run of the strategy on the venue, its bars ready to play; stopped on the way out."""
    runtime, running, player = await venue.start(strategy)
    try:
        yield player
    finally:
        await stop_run(running)
        del runtime


async def books(trader):
    """A script step: the run's position, long and short quantity."""
    position = await trader.position()
    return position.long.quantity, position.short.quantity


def venue_saw(venue) -> str:
    return f"the venue holds {venue.held()}, counts a position of {venue.position()}"


def exits_of_a_long(held: list[Held], qty: float, sl: float, tp: float | None) -> None:
    """What a long's exit leaves at the venue: a sell of the whole quantity waiting to fall to the stop loss
    and, with a take profit, a sell of the whole quantity at it (a limit at it, or waiting to rise to it)."""
    stops = [h for h in held if h.trigger == sl]
    assert [(h.side, h.qty, h.direction) for h in stops] == [("SELL", pytest.approx(qty), "Down")], held
    if tp is None:
        assert len(held) == 1, f"only the stop loss was asked: {held}"
        return
    takes = [h for h in held if tp in (h.trigger, h.price)]
    assert len(takes) == 1 and takes[0].side == "SELL" and takes[0].qty == pytest.approx(qty), held
    assert takes[0].trigger is None or takes[0].direction == "Up", held
    assert len(held) == 2, held


# ---------------------------------------------------------------------------------------------- the flip
@pytest.mark.parametrize("tp", [pytest.param(None, id="stop-loss"), pytest.param(31_000.0, id="take-profit-and-stop-loss")])
async def test_flip_leaves_nothing_of_the_old_entry(venue, tp):
    """e1 (a long of q) fills, its exit places the stop loss at 29,000 (and the take profit at 31,000), then
    e2, a short of q, flips the run: e1 closed at market, e2 opened short. The venue must hold no order of
    e1 afterwards, so that a price move through e1's old stop (and take profit) triggers nothing and the
    venue's position stays short q, as the run's books say."""
    from zorvane.models import OrderParams, OrderSide, OrderSize, OrderSizeUnit
    qty, sl = venue.qty, 29_000.0

    async def enter(trader):
        return await trader.entry(OrderParams("outside-flip-e1", OrderSide.Buy, qty))

    async def exits(trader):
        return await trader.exit("outside-flip-e1", OrderSize(OrderSizeUnit.Base, qty), tp=tp, sl=sl)

    async def flip(trader):
        return await trader.entry(OrderParams("outside-flip-e2", OrderSide.Sell, qty))

    strategy = ScriptedStrategy({0: enter, 1: exits, 2: flip, 3: books, 5: books})
    async with live(venue, strategy) as player:
        await player.play(strategy, MARK)
        await async_wait_until(lambda: strategy.opened, timeout=10, what="e1 opened")
        await player.play(strategy, MARK)
        assert strategy.errors == [], strategy.errors
        exits_of_a_long(venue.held(), qty, sl, tp)

        await player.play(strategy, MARK)
        assert strategy.errors == [], strategy.errors
        await async_wait_until(lambda: venue.position() == pytest.approx(-qty), timeout=10,
                               what=f"the venue short {qty} after the flip ({venue_saw(venue)})")
        await player.play(strategy, MARK)
        assert strategy.results[3] == (0.0, pytest.approx(qty)), f"books {strategy.results[3]}; {venue_saw(venue)}"
        left = venue.held()

        for price in (28_900.0,) + ((31_100.0,) if tp else ()):
            venue.move_price(price)
            await asyncio.sleep(0.5)
        await player.play(strategy, price)
        await player.play(strategy, price)
        assert left == [] and venue.position() == pytest.approx(-qty), \
            f"orders of e1 left at the venue after the flip: {left}; once the price moved through e1's old exits " \
            f"{venue_saw(venue)}, where the books say short {qty}"
        assert strategy.results[5] == (0.0, pytest.approx(qty)), f"books {strategy.results[5]}; {venue_saw(venue)}"
        assert venue.held() == [] and strategy.errors == [], (venue.held(), strategy.errors)
        clean(venue.fake)


# ---------------------------------------------------------------------------------------------- one handler call
async def test_entry_then_its_exits_in_one_candle(venue):
    """One `on_candle_closed`: `await entry(e1)` at market, `await position()`, then `await exit(e1, q, tp,
    sl)`, as a backtest runs it. The entry returns once its fill is booked, so the position read between
    shows the fill, and the exit then places both its orders at the venue."""
    from zorvane.models import OrderParams, OrderSide, OrderSize, OrderSizeUnit
    qty, tp, sl = venue.qty, 31_000.0, 29_000.0

    async def all_at_once(trader):
        await trader.entry(OrderParams("outside-once-e1", OrderSide.Buy, qty))
        held = await books(trader)
        await trader.exit("outside-once-e1", OrderSize(OrderSizeUnit.Base, qty), tp=tp, sl=sl)
        return held

    strategy = ScriptedStrategy({0: all_at_once, 1: books})
    async with live(venue, strategy) as player:
        await player.play(strategy, MARK)
        assert strategy.errors == [], f"{strategy.errors}; {venue_saw(venue)}"
        held = strategy.results[0]
        assert held == (pytest.approx(qty), 0.0), \
            f"position() right after entry() returned: {held}; {venue_saw(venue)}"
        exits_of_a_long(venue.held(), qty, sl, tp)
        await player.play(strategy, MARK)
        assert venue.position() == pytest.approx(qty) and strategy.results[1] == (pytest.approx(qty), 0.0), \
            f"books {strategy.results[1]}; {venue_saw(venue)}"
        clean(venue.fake)

        assert venue.fill_pushes(), f"the venue never pushed the entry's fill; {venue_saw(venue)}"


# ---------------------------------------------------------------------------------------------- stop entries
STOP_ENTRIES = [
    pytest.param("Buy", 30_500.0, "Up", 30_600.0, id="buy-above-the-market"),
    pytest.param("Sell", 29_500.0, "Down", 29_400.0, id="sell-below-the-market"),
]


@pytest.mark.parametrize("side, trigger, direction, through", STOP_ENTRIES)
async def test_stop_entry_waits_untriggered_then_books_its_fill(venue, side, trigger, direction, through):
    """A stop entry of q waits at the venue as a conditional order carrying q, untriggered, while the books
    hold nothing. The market moves through the trigger: the venue triggers and fills it, and the run books
    it: an opened trade at the venue's fill price, the position, and its margin held. docs/strategies.md:
    "Margin is reserved when an order is placed (at its limit, or at the last price for a market order) and
    exactly that is given back as the position closes, so with no position open the available balance
    equals the wallet balance"; docs/paper-and-live.md: "An order the exchange accepted is in the books at
    once, its margin and fee reserved". So the wallet less the available balance is the margin of q at the
    price when the stop was placed, and nothing once it is closed; closing it leaves the venue flat."""
    from zorvane.models import Direction, OrderParams, OrderSide, OrderSize, OrderSizeUnit, StopParams
    qty = venue.qty
    long = side == "Buy"

    async def stop(trader):
        return await trader.entry(OrderParams("outside-stop-s1", getattr(OrderSide, side), qty,
                                              stop=StopParams(trigger, getattr(Direction, direction))))

    async def held_and_margin(trader):
        return (await books(trader), await trader.get_current_wallet_balance(),
                await trader.get_current_available_balance())

    async def leave(trader):
        return await trader.close("outside-stop-s1", OrderSize(OrderSizeUnit.Base, qty))

    strategy = ScriptedStrategy({0: stop, 1: books, 2: held_and_margin, 3: leave, 4: held_and_margin})
    async with live(venue, strategy) as player:
        await player.play(strategy, MARK)
        assert strategy.errors == [], f"{strategy.errors}; {venue_saw(venue)}"
        assert venue.held() == [Held(side.upper(), pytest.approx(qty), None, trigger, direction)], venue_saw(venue)
        await player.play(strategy, MARK)
        assert strategy.results[1] == (0.0, 0.0) and venue.position() == 0, \
            f"books {strategy.results[1]} before the trigger; {venue_saw(venue)}"

        venue.move_price(through)
        await async_wait_until(lambda: strategy.opened, timeout=10,
                               what=f"the triggered stop entry booked ({venue_saw(venue)})")
        assert venue.held() == [] and venue.position() == pytest.approx(qty if long else -qty), venue_saw(venue)
        await player.play(strategy, through)
        (held, wallet, available) = strategy.results[2]
        assert held == ((pytest.approx(qty), 0.0) if long else (0.0, pytest.approx(qty))), \
            f"books {held}; {venue_saw(venue)}"
        [(_, opened_qty, price)] = strategy.opened
        assert opened_qty == pytest.approx(qty) and price == pytest.approx(through), strategy.opened
        assert wallet - available == pytest.approx(venue.margin(qty, MARK), rel=1e-6), \
            f"wallet {wallet}, available {available}: the margin of {qty} placed at {MARK} is not what is held"

        await player.play(strategy, through)
        assert strategy.errors == [], strategy.errors
        await async_wait_until(lambda: strategy.closed, timeout=10, what=f"the close booked ({venue_saw(venue)})")
        await player.play(strategy, through)
        (held, wallet, available) = strategy.results[4]
        assert held == (0.0, 0.0) and available == pytest.approx(wallet, rel=1e-9), \
            f"books {held}, wallet {wallet}, available {available} after the close"
        assert venue.position() == 0 and venue.held() == [], venue_saw(venue)
        clean(venue.fake)
