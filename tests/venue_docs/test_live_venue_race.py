"""Gate.io USDT-settled futures stops (BTC_USDT, classic account) whose pushes reach a live run before the answer to
their placement, or in the other order than the one the run would like.

What Gate.io does comes from its docs (see the fake's header): a stop is a price-triggered order, `POST
/futures/usdt/price_orders`, answered with its id alone (TriggerOrderResponse `{"id": N}`); `futures.autoorders`
pushes it as soon as Gate.io holds it (`open`), and once triggered `finished`, `finish_as` `succeeded`, `trade_id` M,
"ID of the newly created order on condition triggered", order M being a futures order of Gate.io's own whose `text`
is its source ("api") and whose `futures.orders` push may come before or after that. Nothing in Gate.io's docs orders
a placement's HTTP answer before the pushes about what it placed, so the fake sends the answer 300 ms after them
(`late_replies`).

What the run must do comes from the engine's user docs: docs/exchanges/gateio.md (the listener "tells each trigger
order placed here under its client order id and Gate.io's id: `open` as `Untriggered`; `finished` `succeeded` as
`Triggered` ..., after which the order of its `trade_id` is told under the stop's ids, its fills and its end only";
"So a stop entry is booked when it triggers, an exit's stop loss that fires books its close at the fill price"),
docs/paper-and-live.md (fills become trades "with the exchange's fill prices"; updates of orders the run did not
place "change nothing"; "with no position open the available balance equals the wallet balance"). An update without
a client order id names no order of the run, so the stop's own updates never come without one.
"""

from __future__ import annotations

import asyncio

import pytest

from common import async_wait_until
from fake_gateio import LateReply
from test_bybit import status_name
from test_live_venue_ended import (GateLinear, Held, QTY, STOP_ENTRIES, Run, close, entry, exit_with_stop_loss,
                                   flat_and_nothing_held, live)

PLACE_STOP = "POST /futures/usdt/price_orders"
LATE = 0.3            # s the answer to a stop's placement comes after its pushes
STOP_LOSS, FALL = 29_000.0, 28_900.0
STOP_ENTRY = ("Buy", 30_500.0, "Up", 30_600.0)


@pytest.fixture
def gate(request):
    return GateLinear(request)


def told(run: Run, since: int = 0) -> list[tuple[str, str]]:
    """(status, client order id) of each update `on_order_update` was given after the first `since`."""
    return [(status_name(u), u.client_order_id) for u in run.strategy.updates[since:]]


def unnamed(run: Run) -> list[str]:
    """What `on_order_update` was told without a client order id."""
    return [f"{status_name(u)} of {u.exchange_order_id or 'no exchange id'}" for u in run.strategy.updates
            if not u.client_order_id]


def answered_after_pushes(gate: GateLinear, channels: tuple[str, ...]) -> None:
    """The premise of a race: each of `channels` pushed something about the last stop placed before its answer."""
    fake = gate.fake
    placed = [r for r in fake.requests if f"{r['method']} {r['path']}" == "POST /api/v4/futures/usdt/price_orders"]
    assert placed and "replied" in placed[-1], "no stop was placed"
    since, replied = placed[-1]["t"], placed[-1]["replied"]
    early = {e["channel"] for e in fake.ws_log if e.get("dir") == "out" and since <= e["t"] < replied}
    assert set(channels) <= early, f"pushed before the answer: {sorted(early)}, wanted {channels}"


async def told_waiting(run: Run, since: int, cid: str | None = None) -> str:
    """The stop placed after the first `since` updates was told `Untriggered` under its own client order id (`cid`
    where the placement answered one); that id."""
    try:
        await async_wait_until(lambda: any(s == "Untriggered" for s, _ in told(run, since)), timeout=5,
                               what="the stop told waiting")
    except AssertionError:
        raise AssertionError(f"the venue pushed the stop `open`; the strategy heard {told(run, since)}; "
                             f"{run.venue.saw()}") from None
    got = next(c for s, c in told(run, since) if s == "Untriggered")
    assert got and got == (cid or got), f"the waiting stop was told under {got!r}, not under {cid or 'its own id'}; " \
                                         f"heard {told(run, since)}"
    return got


def stop_told_once(run: Run, since: int, cid: str) -> None:
    """The stop `cid` was told waiting, triggered and filled, each once, and nothing was told without a client id."""
    statuses = [s for s, c in told(run, since) if c == cid]
    assert statuses == ["Untriggered", "Triggered", "Filled"], \
        f"the stop {cid} was told {statuses}; the strategy heard {told(run, since)}"
    assert unnamed(run) == [], f"told without a client order id: {unnamed(run)}; heard {told(run)}"


async def books_follow(run: Run, booked: list, price: float, holds: float, what: str) -> None:
    """One trade booked at `price` (the venue's fill), and the books' position equal to the venue's, `holds` BTC."""
    gate = run.venue
    try:
        await async_wait_until(lambda: booked, timeout=5, what=what)
    except AssertionError:
        position, _, _ = await run.books()
        raise AssertionError(f"the venue filled the stop at {price}, the run booked no {what}: the books hold "
                             f"{position} BTC, the strategy heard {told(run)}; {gate.saw()}") from None
    await run.do(lambda trader: asyncio.sleep(0), price)
    assert [(q, p) for _, q, p in booked] == [(pytest.approx(QTY), pytest.approx(price))], \
        f"{what}: {booked}, one of {QTY} at {price} expected"
    position, _, _ = await run.books()
    assert gate.position() == pytest.approx(holds) and position == pytest.approx(holds), \
        f"books {position} BTC; {gate.saw()}"


async def stop_entry(run: Run, side: str, trigger: float, direction: str) -> str:
    """A stop entry s1 of QTY accepted and waiting at the venue, the books holding nothing; its client order id."""
    reply = await run.do(entry("outside-s1", side, (trigger, direction)))
    assert reply.client_order_id, f"the stop entry was answered without a client order id: {reply}"
    assert run.venue.held() == [Held(side.upper(), pytest.approx(QTY), None, trigger, direction)], run.venue.saw()
    assert (await run.books())[0] == 0.0, run.venue.saw()
    return reply.client_order_id


async def long_e1(run: Run) -> int:
    """e1, a market buy of QTY, filled, booked and told; how many updates the strategy had heard by then."""
    await run.do(entry("outside-e1", "Buy"))
    await async_wait_until(lambda: run.strategy.opened and ("Filled" in [s for s, _ in told(run)]), timeout=10,
                           what=f"e1 opened and told filled ({run.venue.saw()})")
    return len(run.strategy.updates)


async def close_s1(run: Run, price: float) -> None:
    await run.do(close("outside-s1"), price)
    await async_wait_until(lambda: run.strategy.closed, timeout=5, what=f"s1 closed ({run.venue.saw()})")


# ---------------------------------------------------------------------------------------------- answered late, waiting
@pytest.mark.parametrize("side, trigger, direction, through", STOP_ENTRIES)
async def test_stop_entry_pushed_before_its_answer_is_told_under_its_id(gate, side, trigger, direction, through):
    """A stop entry whose `futures.autoorders` `open` reaches the run before the answer `{"id": N}`: the strategy is
    told `Untriggered` under the stop's own client order id (the one `entry` answered), nothing without one. The
    price then moves through the trigger, Gate.io fires it and fills its order M: one opened trade at the fill price,
    the books' position the venue's; closed, both flat and nothing held."""
    gate.fake.late_replies[PLACE_STOP] = LateReply(LATE)
    signed = QTY if side == "Buy" else -QTY
    async with live(gate) as run:
        cid = await stop_entry(run, side, trigger, direction)
        answered_after_pushes(gate, ("futures.autoorders",))
        await told_waiting(run, 0, cid)

        gate.fake.move_price(through)
        await books_follow(run, run.strategy.opened, through, signed, "opened trade")
        assert gate.held() == [], gate.saw()
        stop_told_once(run, 0, cid)
        await close_s1(run, through)
        await flat_and_nothing_held(run)


async def test_exit_stop_loss_pushed_before_its_answer_is_told_under_its_id(gate):
    """e1 long QTY; its exit's stop loss at 29,000 reaches the run as `futures.autoorders` `open` before the answer to
    its placement: told `Untriggered` under a client order id of its own, nothing without one. A fall to 28,900 fires
    it: one closed trade at 28,900, both flat and nothing held."""
    async with live(gate) as run:
        heard = await long_e1(run)
        gate.fake.late_replies[PLACE_STOP] = LateReply(LATE)
        await run.do(exit_with_stop_loss("outside-e1", STOP_LOSS))
        assert gate.held() == [Held("SELL", pytest.approx(QTY), None, STOP_LOSS, "Down")], gate.saw()
        answered_after_pushes(gate, ("futures.autoorders",))
        cid = await told_waiting(run, heard)

        gate.fake.move_price(FALL)
        await books_follow(run, run.strategy.closed, FALL, 0.0, "closed trade")
        stop_told_once(run, heard, cid)
        await flat_and_nothing_held(run)


# ---------------------------------------------------------------------------------------------- fired before its answer
@pytest.mark.parametrize("kind", ["stop-entry", "stop-loss"])
async def test_stop_fired_and_filled_before_its_answer_is_booked_once(gate, kind):
    """The price passes the trigger while the answer to the stop's placement is still out: `futures.autoorders`
    `open`, then `finished` `succeeded` with `trade_id` M, and order M's `futures.orders` fill all reach the run
    before `{"id": N}`. A buy stop entry at 30,500 (30,600 reached): one opened trade at 30,600, the books long what
    the venue is long. e1's exit stop loss at 29,000 (28,900 reached): one closed trade at 28,900, both flat. The
    fill is told once, under the stop's client order id; both end with the venue holding nothing and counting what
    the books hold."""
    async with live(gate) as run:
        if kind == "stop-entry":
            side, trigger, direction, through = STOP_ENTRY
            heard, booked, holds = 0, run.strategy.opened, QTY
            gate.fake.late_replies[PLACE_STOP] = LateReply(LATE, price=through)
            cid = (await run.do(entry("outside-s1", side, (trigger, direction)))).client_order_id
        else:
            heard, booked, holds, through = await long_e1(run), run.strategy.closed, 0.0, FALL
            gate.fake.late_replies[PLACE_STOP] = LateReply(LATE, price=through)
            await run.do(exit_with_stop_loss("outside-e1", STOP_LOSS))
            cid = None
        answered_after_pushes(gate, ("futures.autoorders", "futures.orders"))
        assert gate.held() == [] and gate.position() == pytest.approx(holds), gate.saw()

        await books_follow(run, booked, through, holds, "opened trade" if kind == "stop-entry" else "closed trade")
        fills = [(s, c) for s, c in told(run, heard) if s == "Filled" or not c]
        assert len(fills) == 1 and fills[0][1] and fills[0][1] == (cid or fills[0][1]), \
            f"the stop's fill was told {fills} (the stop's id: {cid or 'its own'}); heard {told(run, heard)}"
        assert unnamed(run) == [], f"told without a client order id: {unnamed(run)}; heard {told(run)}"
        if kind == "stop-entry":
            await close_s1(run, through)
        await flat_and_nothing_held(run)


# ---------------------------------------------------------------------------------------------- order pushed first
@pytest.mark.parametrize("kind", ["stop-entry", "stop-loss"])
async def test_fill_pushed_before_its_trigger_is_told_once(gate, kind):
    """Answered on time, the stop waits; when it fires, order M's `futures.orders` fill reaches the run before the
    trigger order's `finished` `succeeded` naming M in `trade_id`. The fill reaches `on_order_update` exactly once,
    under the stop's client order id, and no copy of it without one; booked once at the fill price, books = venue."""
    gate.push_order("order")
    async with live(gate) as run:
        if kind == "stop-entry":
            side, trigger, direction, through = STOP_ENTRY
            heard, booked, holds = 0, run.strategy.opened, QTY
            cid = await told_waiting(run, 0, await stop_entry(run, side, trigger, direction))
        else:
            heard, booked, holds, through = await long_e1(run), run.strategy.closed, 0.0, FALL
            await run.do(exit_with_stop_loss("outside-e1", STOP_LOSS))
            cid = await told_waiting(run, heard)

        gate.fake.move_price(through)
        await books_follow(run, booked, through, holds, "opened trade" if kind == "stop-entry" else "closed trade")
        fills = [(s, c) for s, c in told(run, heard) if s == "Filled" or not c]
        assert fills == [("Filled", cid)], f"the stop's fill was told {fills}; heard {told(run, heard)}"
        stop_told_once(run, heard, cid)
        if kind == "stop-entry":
            await close_s1(run, through)
        await flat_and_nothing_held(run)
