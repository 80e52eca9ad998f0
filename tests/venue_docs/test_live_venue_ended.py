"""Stops that the venue ends by itself, in live runs on OKX linear swaps (BTC-USDT-SWAP) and Gate.io USDT-settled
futures (BTC_USDT): a stop the venue triggers and fills, one whose trigger fails at the venue, one the user cancels in
the venue's app, and each of those while the private stream is down. Each scenario ends by asking the fake venue
what it still holds and what position it counts: both must equal the run's books.

What the venues do comes from their docs (see the fakes' headers): OKX's algo orders tell their end only on the
`orders-algo` channel of `/ws/v5/business` ("WS / Algo orders channel"), the order a triggered one places carries
the algo order's `algoId` and `algoClOrdId`; Gate.io's price-triggered order ends `finished` with `finish_as`
`succeeded`, `failed` or `cancelled`, names the futures order it placed only in `trade_id` ("ID of the order created
after trigger"), that order's `text` being its source ("api"), and is pushed on `futures.autoorders`.

What the books must do comes from the engine's user docs: docs/strategies.md (a stop entry "waits for its trigger,
in its direction, and then enters as a market (stop market) ... entry ... on the venue in a live run"; "with no
position open the available balance equals the wallet balance"), docs/paper-and-live.md ("An exit's take-profit and
stop-loss go to the exchange as conditional orders and are booked when the exchange reports them triggered and
filled"; "every order update of the stream goes to the strategy first, then to `on_order_update`"; after a stream
drop "the trader asks the exchange's REST interface for each order of the run it holds open ... and applies what
the stream missed, in order and once").
"""

from __future__ import annotations

import asyncio
import contextlib
import time
from dataclasses import dataclass

import pytest

from common import async_wait_until, clean, fake_saw
from live_support import BarPlayer, ScriptedStrategy
from test_binance_coinm import run_alive
from test_bybit import status_name
from test_bybit_live import stop_run

TOKEN = "outside-venue-ended-token"
MARK = 30_000.0
QTY = 0.01            # BTC: 1 contract of BTC-USDT-SWAP (ctVal 0.01), 100 contracts of BTC_USDT (0.0001)
ENDED = ("Cancelled", "Rejected")


@dataclass(frozen=True)
class Held:
    """An order the venue still holds open, in BTC: a waiting stop has its trigger and the way the price must go."""
    side: str                 # BUY or SELL
    qty: float
    price: float | None       # a resting limit order's price
    trigger: float | None
    direction: str | None     # "Up" or "Down"


class Venue:
    fixture = exchange = secret_name = ""
    qty, unit = QTY, "BTC"   # what a scenario trades, in the venue's unit of account

    def __init__(self, request) -> None:
        self.fake = request.getfixturevalue(self.fixture)
        self.mgmt, self.tardis = request.getfixturevalue("mgmt"), request.getfixturevalue("tardis")

    def held(self) -> list[Held]:
        raise NotImplementedError

    def position(self) -> float:
        raise NotImplementedError

    def saw(self) -> str:
        return f"the venue holds {self.held()}, counts a position of {self.position()} {self.unit}"

    def config(self, secret_id: str):
        """The run's config, its secret stored under `secret_id` first."""
        self.store(secret_id)
        return live_config(self, secret_id)


class OkxLinear(Venue):
    """BTC-USDT-SWAP in a Futures-mode account (acctLv 2): stops are `conditional` algo orders."""

    fixture, exchange, secret_name = "okx", "OkxLinear", "okx_linear"
    inst = "BTC-USDT-SWAP"
    ct_val = 0.01

    def __init__(self, request) -> None:
        super().__init__(request)
        self.fake.reset(acct_lv="2")

    def store(self, secret_id: str) -> None:
        f = self.fake
        self.mgmt.store_exchange(TOKEN, secret_id, self.secret_name, "mainnet", f.api_key, f.api_secret, f.passphrase)

    def held(self) -> list[Held]:
        plain = [Held(o.side.upper(), (o.sz - o.acc_fill) * self.ct_val, o.px if o.ord_type != "market" else None,
                      None, None) for o in self.fake.open_orders()]
        waiting = [Held(a.side.upper(), a.sz * self.ct_val, None, a.legs()[0][1],
                        {"up": "Up", "down": "Down"}[a.legs()[0][2]]) for a in self.fake.open_algos()]
        return plain + waiting

    def position(self) -> float:
        return self.fake.contracts_held(self.inst) * self.ct_val

    def stop_id(self) -> str:
        (algo,) = self.fake.open_algos()
        return algo.algo_id

    def end(self, stop_id: str, how: str, push: bool = True) -> None:
        {"triggered": self.fake.trigger_algo, "failed": self.fake.fail_algo,
         "cancelled": self.fake.cancel_algo_in_app}[how](stop_id, push=push)

    def push_order(self, first: str) -> None:
        self.fake.algo_push_order = ("orders-algo", "orders") if first == "stop" else ("orders", "orders-algo")

    def asked_for(self, stop_id: str) -> bool:
        return any(r["path"] == "/api/v5/trade/order-algo" and r["method"] == "GET" for r in self.fake.requests)

    def reconnected(self, logins: int) -> bool:
        return self.fake.logins > logins and bool(self.fake.subscribed("orders"))


class GateLinear(Venue):
    """BTC_USDT in a classic account: stops are price-triggered orders."""

    fixture, exchange, secret_name = "gateio", "GateIoLinear", "gate_io_linear"
    qm = 0.0001

    def __init__(self, request) -> None:
        super().__init__(request)
        self.fake.reset("classic")

    def store(self, secret_id: str) -> None:
        self.mgmt.store_exchange(TOKEN, secret_id, self.secret_name, "mainnet", self.fake.api_key,
                                 self.fake.api_secret)

    def held(self) -> list[Held]:
        plain = [Held("BUY" if o["size"] > 0 else "SELL", abs(o["left"]) * self.qm, o["price"] or None, None, None)
                 for o in self.fake.open_futures()]
        held = self.position()
        waiting = []
        for p in self.fake.open_price_orders():
            size = p["initial"]["size"] or -held / self.qm
            waiting.append(Held("BUY" if size > 0 else "SELL", abs(size) * self.qm, None, p["trigger"]["price"],
                                "Up" if p["trigger"]["rule"] == 1 else "Down"))
        return plain + waiting

    def position(self) -> float:
        return self.fake.contracts_held("BTC_USDT") * self.qm

    def stop_id(self) -> int:
        (p,) = self.fake.open_price_orders()
        return p["id"]

    def end(self, stop_id: int, how: str, push: bool = True) -> None:
        {"triggered": self.fake.trigger_price_order, "failed": self.fake.fail_price_order,
         "cancelled": self.fake.cancel_price_order_in_app}[how](stop_id, push=push)

    def push_order(self, first: str) -> None:
        self.fake.trigger_push_order = ("futures.autoorders", "futures.orders") if first == "stop" else \
            ("futures.orders", "futures.autoorders")

    def asked_for(self, stop_id: int) -> bool:
        return any(r["path"] == f"/api/v4/futures/usdt/price_orders/{stop_id}" and r["method"] == "GET"
                   for r in self.fake.requests)

    def reconnected(self, subscriptions: int) -> bool:
        return sum(1 for e in self.fake.ws_log if e.get("dir") == "in" and e.get("event") == "subscribe") \
            > subscriptions and self.fake.subscribed("futures.orders", "usdt")


VENUES = {"okx": OkxLinear, "gate": GateLinear}


def live_config(venue: Venue, secret_id: str):
    from zorvane.models import (DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig,
                                RuntimeMode, Symbol)
    return RuntimeConfig(mode=RuntimeMode.Live, datahub_config=DatahubConfig(), symbol=Symbol("BTC", "USDT"),
                         exchange=getattr(Exchange, venue.exchange), intervals=[Interval.OneMinute],
                         comission=0.0005, leverage=1.0, initial_capital=1_000.0,
                         order_size=OrderSize(OrderSizeUnit.Base, QTY), candle_length=10, secret_id=secret_id,
                         access_token=TOKEN)


class Run:
    """A live run whose strategy does what the scenario asks, one handler call (one bar) at a time."""

    def __init__(self, venue: Venue, strategy: ScriptedStrategy, player: BarPlayer) -> None:
        self.venue, self.strategy, self.player = venue, strategy, player

    async def do(self, step, price: float = MARK):
        """Plays one bar whose handler runs `step`; its result, or the engine's error as an AssertionError."""
        i, errors = self.strategy.candles, len(self.strategy.errors)
        self.strategy.script[i] = step
        await self.player.play(self.strategy, price)
        if len(self.strategy.errors) > errors:
            raise AssertionError(f"{self.strategy.errors[-1]}; {self.venue.saw()}")
        return self.strategy.results.get(i)

    async def books(self) -> tuple[float, float, float]:
        """The books' signed position (BTC), wallet and available balance."""
        async def read(trader):
            position = await trader.position()
            return (position.long.quantity - position.short.quantity, await trader.get_current_wallet_balance(),
                    await trader.get_current_available_balance())
        return await self.do(read)

    def updates_since(self, mark: int) -> list[str]:
        return [status_name(u) for u in self.strategy.updates[mark:]]


@contextlib.asynccontextmanager
async def live(venue: Venue):
    from zorvane.runtime import Runtime
    strategy = ScriptedStrategy({})
    config = venue.config(f"outside-ended-{venue.secret_name}-{time.monotonic_ns()}")
    venue.tardis.options.clear()
    with fake_saw(venue.fake.violations, venue.fake.unknown):
        runtime = await Runtime.connect(config, strategy)
    running = asyncio.ensure_future(runtime.start())
    try:
        player = BarPlayer(venue.tardis, "", "")
        await run_alive(running, player.wait_subscribed())
        await async_wait_until(lambda: venue.tardis.options, what="Tardis Machine options")
        wanted = venue.tardis.options[-1]["options"]
        first = wanted[0] if isinstance(wanted, list) else wanted
        player.exchange, player.symbol = first["exchange"], first["symbols"][0]
        await asyncio.sleep(0.3)
        yield Run(venue, strategy, player)
    finally:
        await stop_run(running)
        del runtime


def entry(cid: str, side: str, stop: tuple[float, str] | None = None, qty: float = QTY):
    async def step(trader):
        from zorvane.models import Direction, OrderParams, OrderSide, StopParams
        trigger = StopParams(stop[0], getattr(Direction, stop[1])) if stop else None
        return await trader.entry(OrderParams(cid, getattr(OrderSide, side), qty, stop=trigger))
    return step


def exit_with_stop_loss(cid: str, sl: float, qty: float = QTY):
    async def step(trader):
        from zorvane.models import OrderSize, OrderSizeUnit
        return await trader.exit(cid, OrderSize(OrderSizeUnit.Base, qty), sl=sl)
    return step


def close(cid: str, qty: float = QTY):
    async def step(trader):
        from zorvane.models import OrderSize, OrderSizeUnit
        return await trader.close(cid, OrderSize(OrderSizeUnit.Base, qty))
    return step


async def long_with_stop_loss(run: Run, sl: float = 29_000.0) -> None:
    """e1, a market buy of the venue's quantity, filled and booked; its exit's stop loss waiting at the venue."""
    qty = run.venue.qty
    await run.do(entry("outside-e1", "Buy", qty=qty))
    await async_wait_until(lambda: run.strategy.opened, timeout=10, what=f"e1 opened ({run.venue.saw()})")
    await run.do(exit_with_stop_loss("outside-e1", sl, qty))
    assert run.venue.held() == [Held("SELL", pytest.approx(qty), None, sl, "Down")], run.venue.saw()


async def told_ended(run: Run, heard: int, what: str) -> None:
    """An update after the first `heard` tells the strategy that the stop ended (Cancelled or Rejected)."""
    try:
        await async_wait_until(lambda: any(s in ENDED for s in run.updates_since(heard)), timeout=5,
                               what="the stop's end told to the strategy")
    except AssertionError:
        raise AssertionError(f"the venue ended {what} and the strategy heard {run.updates_since(heard)}; "
                             f"{run.venue.saw()}") from None


async def flat_and_nothing_held(run: Run) -> None:
    """The ending every scenario shares: the books flat with no margin held, the venue flat and holding nothing."""
    position, wallet, available = await run.books()
    assert run.venue.position() == pytest.approx(0.0) and run.venue.held() == [], \
        f"books: position {position}; {run.venue.saw()}"
    assert position == pytest.approx(0.0), f"the books hold {position} {run.venue.unit}; {run.venue.saw()}"
    assert available == pytest.approx(wallet, rel=1e-9), \
        f"flat, yet wallet {wallet} and available {available}: margin still held"
    clean(run.venue.fake)


@pytest.fixture(params=sorted(VENUES))
def venue(request):
    return VENUES[request.param](request)


# ---------------------------------------------------------------------------------------------- triggered and filled
@pytest.mark.parametrize("first", ["stop", "order"], ids=["stop-pushed-first", "order-pushed-first"])
async def test_exit_stop_loss_triggered_by_the_venue_closes_the_trade_once(venue, first):
    """e1 long QTY, its exit's stop loss at 29,000. The price falls to 28,900: the venue triggers the stop loss, which
    places a market sell of QTY under an id of its own (Gate.io: `trade_id`, `text` "api"; OKX: the order carries
    the algo order's ids) and fills it at 28,900. The run ends flat with exactly one closed trade at 28,900, whichever
    of the stop's end and its order's fill is pushed first, and the venue holds nothing."""
    await stop_loss_fills_once(venue, first)


async def stop_loss_fills_once(venue: Venue, first) -> None:
    """e1 long with its exit's stop loss at 29,000, the venue's pushes in the order `first` names; a fall to 28,900
    triggers and fills it: exactly one closed trade at 28,900, both flat and nothing held."""
    venue.push_order(first)
    async with live(venue) as run:
        await long_with_stop_loss(run)
        await stop_loss_falls_through(run)


async def stop_loss_falls_through(run: Run, what: str = "e1's stop loss") -> None:
    """The long's stop loss waiting at 29,000, the price falls to 28,900: the venue triggers and fills it, and the run
    books exactly one closed trade at 28,900; both end flat and nothing is held."""
    venue = run.venue
    venue.fake.move_price(28_900.0)
    await async_wait_until(lambda: venue.position() == 0, timeout=5, what=f"the stop loss filled ({venue.saw()})")
    try:
        await async_wait_until(lambda: run.strategy.closed, timeout=5, what="the closing fill booked")
    except AssertionError:
        position, _, _ = await run.books()
        raise AssertionError(f"the venue triggered {what} and filled it at 28,900, but the run booked no close: the "
                             f"books hold {position} {venue.unit}, the strategy heard {run.updates_since(0)}; "
                             f"{venue.saw()}") from None
    await run.do(lambda trader: asyncio.sleep(0), 28_900.0)
    assert [(q, p) for _, q, p in run.strategy.closed] == [(pytest.approx(venue.qty), pytest.approx(28_900.0))], \
        f"closed trades {run.strategy.closed}: one close of {venue.qty} at 28,900 expected"
    await flat_and_nothing_held(run)


STOP_ENTRIES = [pytest.param("Buy", 30_500.0, "Up", 30_600.0, id="buy-above"),
                pytest.param("Sell", 29_500.0, "Down", 29_400.0, id="sell-below")]


@pytest.mark.parametrize("first", ["stop", "order"], ids=["stop-pushed-first", "order-pushed-first"])
@pytest.mark.parametrize("side, trigger, direction, through", STOP_ENTRIES)
async def test_stop_entry_triggered_by_the_venue_is_booked(venue, side, trigger, direction, through, first):
    """A stop entry of QTY is accepted and waits at the venue as its stop order (OKX: `conditional`, Gate.io: a
    price-triggered order) while the books hold nothing. The price moves through the trigger; the venue triggers it
    and fills the order it places: the run books it once, at the venue's price, and `position()` equals the venue's
    position. Closing it leaves both flat."""
    venue.push_order(first)
    signed = QTY if side == "Buy" else -QTY
    async with live(venue) as run:
        await run.do(entry("outside-s1", side, (trigger, direction)))
        assert venue.held() == [Held(side.upper(), pytest.approx(QTY), None, trigger, direction)], venue.saw()
        assert (await run.books())[0] == 0.0, venue.saw()

        venue.fake.move_price(through)
        await async_wait_until(lambda: venue.position() == pytest.approx(signed), timeout=5,
                               what=f"the venue filled the triggered stop ({venue.saw()})")
        await async_wait_until(lambda: run.strategy.opened, timeout=5,
                               what=f"the triggered stop entry booked (heard {run.updates_since(0)})")
        position, _, _ = await run.books()
        assert position == pytest.approx(venue.position()), f"books {position}; {venue.saw()}"
        assert [(q, p) for _, q, p in run.strategy.opened] == [(pytest.approx(QTY), pytest.approx(through))], \
            run.strategy.opened
        assert venue.held() == [], venue.saw()

        await run.do(close("outside-s1"), through)
        await async_wait_until(lambda: run.strategy.closed, timeout=5, what=f"the close booked ({venue.saw()})")
        await flat_and_nothing_held(run)


# ---------------------------------------------------------------------------------------------- ended without a fill
@pytest.mark.parametrize("how", ["failed", "cancelled"], ids=["trigger-failed", "cancelled-in-the-app"])
async def test_stop_entry_ended_by_the_venue_leaves_the_books(venue, how):
    """A buy stop entry waits at the venue; the venue ends it without a fill: its trigger fails (OKX `order_failed`
    with failCode 51008, insufficient margin; Gate.io `finish_as` `failed`) or the user cancels it in the venue's app
    (`canceled`, `cancelled`). The strategy is told (`on_order_update` Cancelled or Rejected), the books drop it, no
    margin stays held, and a new buy entry is then accepted (before, it was refused: "Order with side 'Buy' already
    exists")."""
    async with live(venue) as run:
        await run.do(entry("outside-s1", "Buy", (30_500.0, "Up")))
        stop_id, heard = venue.stop_id(), len(run.strategy.updates)
        if how == "failed" and isinstance(venue, OkxLinear):
            venue.fake.algo_fail_code = "51008"   # OKX triggers it at 30,600 and the placement fails
            venue.fake.move_price(30_600.0)
        elif how == "failed":
            venue.fake.fail_triggers = "insufficient available balance"
            venue.fake.move_price(30_600.0)
        else:
            venue.end(stop_id, how)
        assert venue.held() == [] and venue.position() == 0, venue.saw()
        await told_ended(run, heard, f"the stop entry ({how})")
        _, wallet, available = await run.books()
        assert available == pytest.approx(wallet, rel=1e-9), f"wallet {wallet}, available {available}: margin held"

        await run.do(entry("outside-e2", "Buy"), 30_600.0)
        await async_wait_until(lambda: run.strategy.opened, timeout=10, what=f"e2 opened ({venue.saw()})")
        position, _, _ = await run.books()
        assert position == pytest.approx(QTY) == venue.position(), f"books {position}; {venue.saw()}"
        await run.do(close("outside-e2"), 30_600.0)
        await async_wait_until(lambda: run.strategy.closed, timeout=5, what=f"e2 closed ({venue.saw()})")
        await flat_and_nothing_held(run)


@pytest.mark.parametrize("how", ["failed", "cancelled"], ids=["trigger-failed", "cancelled-in-the-app"])
async def test_exit_stop_loss_ended_by_the_venue_leaves_the_books(venue, how):
    """e1 long with its exit's stop loss waiting; the venue ends the stop loss without a fill (its trigger fails, or
    the user cancels it in the app). The strategy is told (Cancelled or Rejected), the books drop the stop loss and
    keep the long the venue still holds, and a new exit with a stop loss is accepted and waits at the venue alone;
    closing e1 then leaves both flat and nothing held."""
    async with live(venue) as run:
        await long_with_stop_loss(run)
        stop_id, heard = venue.stop_id(), len(run.strategy.updates)
        venue.end(stop_id, how)
        assert venue.held() == [] and venue.position() == pytest.approx(QTY), venue.saw()
        await told_ended(run, heard, f"e1's stop loss ({how})")
        position, _, _ = await run.books()
        assert position == pytest.approx(QTY), f"books {position}; {venue.saw()}"

        await run.do(exit_with_stop_loss("outside-e1", 28_500.0))
        assert venue.held() == [Held("SELL", pytest.approx(QTY), None, 28_500.0, "Down")], venue.saw()
        await run.do(close("outside-e1"))
        await async_wait_until(lambda: run.strategy.closed, timeout=5, what=f"e1 closed ({venue.saw()})")
        await flat_and_nothing_held(run)


# ---------------------------------------------------------------------------------------------- during an outage
OUTAGES = [
    pytest.param("okx", "entry", "cancelled", id="okx-stop-entry-cancelled"),
    pytest.param("okx", "entry", "failed", id="okx-stop-entry-failed"),
    pytest.param("okx", "entry", "triggered", id="okx-stop-entry-filled"),
    pytest.param("okx", "exit", "triggered", id="okx-stop-loss-filled"),
    pytest.param("gate", "entry", "cancelled", id="gate-stop-entry-cancelled"),
    pytest.param("gate", "entry", "triggered", id="gate-stop-entry-filled"),
    pytest.param("gate", "exit", "cancelled", id="gate-stop-loss-cancelled"),
    pytest.param("gate", "exit", "triggered", id="gate-stop-loss-filled"),
]


@pytest.mark.parametrize("name, kind, how", OUTAGES)
async def test_stop_that_ended_during_an_outage_is_read_back(request, name, kind, how):
    """A stop held in the books (a buy stop entry at 30,500, or e1's exit stop loss at 29,000) ends at the venue while
    the private streams are down, so no push tells it: triggered and filled by a price move through it, its trigger
    failed, or cancelled in the app. After the reconnection the engine asks the venue over REST (OKX: `GET
    /api/v5/trade/order-algo`, then the order it placed; Gate.io: `GET /futures/usdt/price_orders/{id}`, then the
    order of its `trade_id`) and the books follow once: a filled one is booked as its fill, an ended one is dropped
    (the strategy told, a new entry on that side accepted)."""
    venue = VENUES[name](request)
    async with live(venue) as run:
        if kind == "entry":
            await run.do(entry("outside-s1", "Buy", (30_500.0, "Up")))
        else:
            await long_with_stop_loss(run)
        stop_id, heard = venue.stop_id(), len(run.strategy.updates)
        before = venue.fake.logins if name == "okx" else sum(
            1 for e in venue.fake.ws_log if e.get("dir") == "in" and e.get("event") == "subscribe")
        venue.fake.drop_streams(hold=True)
        if how == "triggered":
            venue.fake.move_price(30_600.0 if kind == "entry" else 28_900.0, push=False)
        else:
            venue.end(stop_id, how, push=False)
        venue.fake.release_streams()
        await async_wait_until(lambda: venue.reconnected(before), timeout=15, what="the private stream back")
        await follows_what_the_outage_hid(run, kind, how, heard, stop_id)
        await flat_and_nothing_held(run)


async def follows_what_the_outage_hid(run: Run, kind: str, how: str, heard: int, stop_id, ended=ENDED) -> None:
    """After the reconnection, the stop's end (`how`; "triggered": filled) that no push told: the venue holds no
    order and what it counts, the books follow once after asking the venue for the stop over REST (a fill booked
    once, an end told with one of `ended` after the first `heard` updates), and what is then held is closed (a
    stop entry that ended is followed by a new entry on its side, e2, which is closed)."""
    venue = run.venue
    filled = how == "triggered"
    holds = venue.qty if (kind == "entry") == filled else 0.0
    assert venue.position() == pytest.approx(holds) and venue.held() == [], venue.saw()
    if filled:
        booked = run.strategy.opened if kind == "entry" else run.strategy.closed
        followed = lambda: booked  # noqa: E731
    else:
        followed = lambda: any(s in ended for s in run.updates_since(heard))  # noqa: E731
    try:
        await async_wait_until(followed, timeout=10, what="what the streams missed applied")
    except AssertionError:
        position, _, _ = await run.books()
        raise AssertionError(f"the stop {how} during the outage; after the reconnection the books hold "
                             f"{position} {venue.unit}, the strategy heard {run.updates_since(heard)}, the engine "
                             f"{'asked' if venue.asked_for(stop_id) else 'never asked'} the venue for the "
                             f"stop; {venue.saw()}") from None
    assert venue.asked_for(stop_id), "the books followed, but the stop was never asked for over REST"
    position, _, _ = await run.books()
    assert position == pytest.approx(holds), f"books {position}; {venue.saw()}"
    if filled:
        assert len(booked) == 1, f"booked twice: {booked}"

    held_by = {("entry", True): "outside-s1", ("exit", False): "outside-e1"}.get((kind, filled))
    if kind == "entry" and not filled:
        await run.do(entry("outside-e2", "Buy", qty=venue.qty), venue.fake.mark)
        await async_wait_until(lambda: run.strategy.opened, timeout=10,
                               what=f"e2 opened (errors {run.strategy.errors}; {venue.saw()})")
        held_by = "outside-e2"
    if held_by is not None:
        closed = len(run.strategy.closed)
        await run.do(close(held_by, venue.qty), venue.fake.mark)
        await async_wait_until(lambda: len(run.strategy.closed) > closed, timeout=5,
                               what=f"{held_by} closed ({venue.saw()})")
