"""Placements of unknown outcome whose order query lags the venue's matching engine, in live runs on Binance COIN-M
(BTCUSD_PERP, in contracts of 100 USD), Bybit linear (BTCUSDT) and OKX linear swaps (BTC-USDT-SWAP, contracts of
0.01 BTC). The venue takes the order and answers the placement with one of its server failures; for a few seconds
its order queries do not know the order yet (each in its own not-found shape), while its private stream tells the
order at once or late. Each scenario ends by asking the fake venue what it still holds and what position it counts,
in its own units: both must equal the run's books.

What the venues say. Bybit, Get Order History: "As order creation/cancellation is asynchronous, the data returned
from this endpoint may delay. If you want to get real-time order information, you could query this endpoint or rely
on the websocket stream (recommended)"; Place Order: "Please use websocket order stream to confirm the order status";
an order link id it does not hold lists nothing (retCode 0, an empty `list`). Binance's Query Order answers -2013
"Order does not exist." (HTTP 400), which users meet for seconds after a placement that went through. OKX's order
details answer 51603 "Order does not exist".

What the books must do comes from docs/paper-and-live.md, "An answer of unknown outcome is not a refusal": "The
venue's private stream is its own word and outranks its order query, which may lag its matching by seconds: any
update of the order's client order id on the stream ..., before the answer came or while the venue is asked, means
the venue holds it, however often the query answered that it does not exist"; "the venue does not know it, twice, a
second apart, and its stream told nothing of it: the call raises as a refusal does"; "the venue's word comes after
the run gave the order up as not placed: for 10 minutes after ..., an update of its client order id from the venue
enters the order into the books as the placement would have, once ... The warning "[PLACE_ORDER] The venue holds
order {client order id} of '{id}' after all, ..." names it. Nothing is sent for it. Where the strategy has placed
another entry under the same id meanwhile ..., the late entry is booked under a name of its own, "{id} (late {client
order id})", which `close()`, `cancel()` and `exit()` take like any id"; "each status of an order is told once,
whichever of the query's answer and the stream's push told it first".
"""

from __future__ import annotations

import asyncio
import dataclasses
import logging
import time

import pytest

from common import async_wait_until, wait_until
from test_binance_coinm import bybit_history  # noqa: F401 (a fixture: the run's history for BTCUSD_PERP)
from test_bybit import status_name
from test_live_venue_ended import close, entry, flat_and_nothing_held, live
from test_live_venue_ended_more import heard
from test_live_venue_unanswered import logs  # noqa: F401 (a fixture: every engine log line)
from test_live_venue_unanswered import MARK, VENUES, attempt, books_equal_the_venue, met, no_credential

# The order queries do not know an order for this long after its placement: past the engine's two asks a second
# apart, well inside its 9 s of asking.
LAG = 3.0
# Pushes held this long come after both of those asks have answered "not found".
LATE = 2.5
# How soon after the venue's word the books must follow it.
FOLLOWS = 1.5
FAR_BELOW = 29_000.0   # a buy limit that rests

CANCELS = {"coinm": ("DELETE", "/dapi/v1/order"), "bybit": ("POST", "/v5/order/cancel"),
           "okx": ("POST", "/api/v5/trade/cancel-order")}


def sent_id(venue) -> str:
    """The client order id of the venue's first placement."""
    return venue.placements()[0][venue.ID_KEY]


def lagging(request, name: str, late: bool = False, stop: bool = False, taken: bool = True):
    """The venue of `name` whose order queries lag by LAG (and whose pushes come LATE, when `late`), answering the
    next placement (of a stop, when `stop`) with a server failure, having taken it or not."""
    venue = VENUES[name](request)
    venue.fake.lag_queries(LAG)
    if late:
        venue.fake.delay_pushes(LATE)
    failure = venue.failure() if taken else dataclasses.replace(venue.failure(), carry_out=False)
    venue.fake.script(*(venue.PLACE_STOP if stop else venue.PLACE), failure)
    return venue


async def placed_once(run, venue, step) -> tuple[str | None, dict, str]:
    """Runs the placing `step`: what it raised (None if nothing), the placement as the venue met it, and the client
    order id sent."""
    _, error = await attempt(run, step)
    (placed,) = met(venue)
    return error, placed, sent_id(venue)


def pushed(venue, cid: str) -> list[float]:
    """When each push of the order went out on the private stream."""
    return [e["t"] for e in venue.fake.ws_log if e.get("dir") == "out"
            and cid in (e.get("client"), e.get("order"), e.get("cl"))]


def venue_order_id(venue, name: str, cid: str) -> str:
    fake = venue.fake
    if name == "coinm":
        return str(fake.order_by_client(cid).order_id)
    return fake.order_by_link(cid).order_id if name == "bybit" else fake.order_by_cl(cid).ord_id


def naming(params, names: set[str]) -> bool:
    """Whether a request's parameters (an object, or OKX's list of them) name one of `names`."""
    rows = params if isinstance(params, list) else [params]
    return any(names & {str(v) for v in row.values()} for row in rows if isinstance(row, dict))


def told(run, cid: str) -> list[str]:
    """The statuses `on_order_update` was told of the order, in turn."""
    return [status_name(u) for u in run.strategy.updates if u.client_order_id == cid]


def not_found_answers(venue, since: float) -> list[str]:
    """The order queries the venue answered after `since` while it did not know the order yet, as 'METHOD path'."""
    return [f"{r['method']} {r['path']}" for r in venue.fake.requests if r["t"] > since and
            (r["method"], r["path"]) in venue.QUERIES and r["t"] < since + LAG]


def each_once(run, cid: str, *wanted: str) -> None:
    statuses = told(run, cid)
    assert all(s in statuses for s in wanted) and len(statuses) == len(set(statuses)), \
        f"on_order_update was told {statuses} of {cid}: each of {list(wanted)} once expected"


async def warned_late(logs, cid: str, strategy_id: str) -> None:
    """Waits a little for the warning that names the order held after all: the engine's log lines reach Python's
    logging through a thread of their own, after the strategy may have heard the order."""
    text = f"The venue holds order {cid} of '{strategy_id}' after all"

    def warned() -> bool:
        return any(r.levelno == logging.WARNING and text in r.getMessage() for r in logs.records)
    try:
        await async_wait_until(warned, timeout=2)
    except AssertionError:
        raise AssertionError(f"no warning names {cid} held after all; warnings: "
                             f"{[r.getMessage() for r in logs.records if r.levelno == logging.WARNING]}") from None


async def follows_the_push(run, venue, cid: str, booked, what: str) -> None:
    """Waits for the order's first push, then at most FOLLOWS for `await booked()` to hold."""
    await async_wait_until(lambda: pushed(venue, cid), timeout=LATE + 5, what=f"the push of {cid}")
    first = min(pushed(venue, cid))
    while not await booked():
        if time.time() > first + FOLLOWS:
            position, wallet, available = await run.books()
            raise AssertionError(f"the venue pushed {cid} {time.time() - first:.1f}s ago and the books do not follow "
                                 f"({what}): they hold {position} {venue.unit}, wallet {wallet}, available "
                                 f"{available}, the strategy heard {heard(run, 0)}; {venue.saw()}")
        await asyncio.sleep(0.1)


def trade_opened(run):
    async def booked() -> bool:
        return bool(run.strategy.opened)
    return booked


def margin_reserved(run):
    """The books reserve margin for an open order: the available balance below the wallet's (read on a bar)."""
    async def booked() -> bool:
        _, wallet, available = await run.books()
        return available < wallet
    return booked


def limit_entry(cid: str, side: str, qty: float, price: float):
    async def step(trader):
        from zorvane.models import OrderParams, OrderSide
        return await trader.entry(OrderParams(cid, getattr(OrderSide, side), qty, limit=price))
    return step


def cancel(cid: str):
    async def step(trader):
        return await trader.cancel(cid)
    return step


async def closed_flat(run, *ids: str) -> None:
    """Closes each entry the books hold, then both ends flat with nothing held and no margin in the books."""
    venue = run.venue
    for i, cid in enumerate(ids, 1):
        await run.do(close(cid, venue.qty))
        await async_wait_until(lambda: len(run.strategy.closed) >= i, timeout=5,
                               what=f"{cid} closed (errors {run.strategy.errors}; {venue.saw()})")
    await flat_and_nothing_held(run)
    assert len(run.strategy.closed) == len(ids), f"closed trades {run.strategy.closed}"


async def one_fill_booked_then_closed(run, venue, cid: str, strategy_id: str) -> None:
    """The books hold the market buy as the venue does: one opened trade at the mark, the placement sent once, each
    status told once; closing it leaves both flat."""
    await books_equal_the_venue(run, venue.qty)
    assert [(q, p) for _, q, p in run.strategy.opened] == [(pytest.approx(venue.qty), pytest.approx(MARK))], \
        f"opened trades {run.strategy.opened}: one at {MARK} expected"
    assert len(venue.placements()) == 1, f"the order was sent again: {venue.placements()}"
    each_once(run, cid, "Filled")
    await closed_flat(run, strategy_id)


# ---------------------------------------------------------------------------------------------- pushed at once
@pytest.mark.parametrize("name", sorted(VENUES))
async def test_stream_outranks_the_lagging_query(request, logs, name):
    """A market buy the venue fills at once and pushes at once, whose answer is a server failure; for 3 s the order
    query does not know it. `entry()` returns, one opened trade at the fill price, the books' long equals the venue's
    once the query knows the order too, the placement went out once, and `on_order_update` heard each status once.
    Closing it leaves both flat."""
    venue = lagging(request, name)
    async with live(venue) as run:
        error, placed, cid = await placed_once(run, venue, entry("outside-q1", "Buy", qty=venue.qty))
        assert error is None, f"entry() raised for an order the venue filled and pushed at once: {error}; the " \
                              f"stream told {told(run, cid)}, the queries met {not_found_answers(venue, placed['t'])}" \
                              f"; {venue.saw()}"
        await async_wait_until(lambda: run.strategy.opened, timeout=5,
                               what=f"the fill booked (heard {heard(run, 0)}; {venue.saw()})")
        # Past the lag, so that an ask of the engine now finds the order filled: told once all the same.
        await asyncio.sleep(max(0.0, placed["t"] + LAG + 0.5 - time.time()))
        await one_fill_booked_then_closed(run, venue, cid, "outside-q1")
    no_credential(venue, logs, *run.strategy.errors)


# ---------------------------------------------------------------------------------------------- pushed late
@pytest.mark.parametrize("name", sorted(VENUES))
async def test_late_push_books_the_order_given_up(request, logs, name):
    """The same market buy, its pushes 2.5 s late, after the order query said twice that it does not know it:
    whether `entry()` raised or returned, within 1.5 s of the push the books hold the fill as the venue does, one
    opened trade, nothing sent again; where it raised, a warning names the client order id. Closing it under the
    entry's id leaves both flat."""
    venue = lagging(request, name, late=True)
    async with live(venue) as run:
        error, placed, cid = await placed_once(run, venue, entry("outside-q2", "Buy", qty=venue.qty))
        await follows_the_push(run, venue, cid, trade_opened(run), "the late fill booked")
        venue.fake.delay_pushes(0)
        if error is not None:
            assert "does not hold" in error and cid in error, f"entry() raised, not as a refusal: {error}"
            await warned_late(logs, cid, "outside-q2")
        await one_fill_booked_then_closed(run, venue, cid, "outside-q2")
    no_credential(venue, logs, *run.strategy.errors)


# ---------------------------------------------------------------------------------------------- never taken
def plain_place(venue, name: str, cid: str) -> None:
    """Another client of the account (the user, another bot) places a resting buy at 25,000 under `cid`."""
    from test_fakes_selfcheck import bybit_call, coinm_call, okx_call
    if name == "coinm":
        status, _ = coinm_call(venue.fake, "POST", "/dapi/v1/order", "symbol=BTCUSD_PERP&side=BUY&type=LIMIT"
                               f"&quantity=1&price=25000&timeInForce=GTC&newClientOrderId={cid}")
        assert status == 200
    elif name == "bybit":
        status, reply = bybit_call(venue.fake, "POST", "/v5/order/create", {
            "category": "linear", "symbol": "BTCUSDT", "side": "Buy", "orderType": "Limit", "qty": "0.01",
            "price": "25000", "orderLinkId": cid})
        assert (status, reply["retCode"]) == (200, 0), reply
    else:
        status, reply = okx_call(venue.fake, "POST", "/api/v5/trade/order", {
            "instId": "BTC-USDT-SWAP", "tdMode": "cross", "side": "buy", "ordType": "limit", "px": "25000", "sz": "1",
            "clOrdId": cid})
        assert status == 200 and reply["code"] == "0", reply


def plain_cancel(venue, name: str, cid: str) -> None:
    """Another client of the account cancels the order of client order id `cid` through the venue's API."""
    from test_fakes_selfcheck import bybit_call, coinm_call, okx_call
    if name == "coinm":
        status, reply = coinm_call(venue.fake, "DELETE", "/dapi/v1/order",
                                   f"symbol=BTCUSD_PERP&origClientOrderId={cid}")
        assert status == 200, reply
    elif name == "bybit":
        status, reply = bybit_call(venue.fake, "POST", "/v5/order/cancel",
                                   {"category": "linear", "symbol": "BTCUSDT", "orderLinkId": cid})
        assert (status, reply["retCode"]) == (200, 0), reply
    else:
        status, reply = okx_call(venue.fake, "POST", "/api/v5/trade/cancel-order",
                                 {"instId": "BTC-USDT-SWAP", "clOrdId": cid})
        assert status == 200 and reply["code"] == "0", reply


def foreign_order_meanwhile(venue, name: str, cid: str) -> None:
    """Once the run's placement reached the venue, another client of the account places a resting buy under an id
    of its own and cancels it, so that the stream tells that order while the run asks for its own (in a plain
    thread: the run's handler holds the test's loop meanwhile)."""
    wait_until(lambda: venue.fake.faulted(*venue.PLACE), timeout=10, what="the run's placement")
    plain_place(venue, name, cid)
    time.sleep(0.2)
    plain_cancel(venue, name, cid)


@pytest.mark.parametrize("others", ["quiet", "another-order-pushed"])
@pytest.mark.parametrize("name", sorted(VENUES))
async def test_order_never_taken_is_refused(request, logs, name, others):
    """The venue did not take the market buy and answers the server failure; its order query lags as before, and it
    pushes nothing of the order (only, in the second case, another client's order on the account, placed and
    cancelled while the run asks). `entry()` raises as a refusal (the venue does not hold the order, named), the
    books are as before, the order went out once, and past the lag nothing has come of it."""
    venue = lagging(request, name, taken=False)
    async with live(venue) as run:
        before = await run.books()
        other = asyncio.ensure_future(asyncio.to_thread(foreign_order_meanwhile, venue, name, "byhand7")) \
            if others != "quiet" else None
        error, placed, cid = await placed_once(run, venue, entry("outside-q3", "Buy", qty=venue.qty))
        if other is not None:
            await asyncio.wait_for(other, 10)
            assert pushed(venue, "byhand7"), "the other client's order was never pushed"
        assert error is not None, f"entry() returned for an order the venue never took; the strategy heard " \
                                  f"{heard(run, 0)}; {venue.saw()}"
        assert "does not hold" in error and cid in error, \
            f"the error does not say that the venue does not hold {cid}: {error}"
        await asyncio.sleep(max(0.0, placed["t"] + LAG + 0.5 - time.time()))
        assert venue.position() == 0 and venue.held() == [], venue.saw()
        assert await run.books() == pytest.approx(before), f"books before {before}, after {await run.books()}"
        assert run.strategy.opened == [], run.strategy.opened
        assert set(told(run, cid)) <= {"Rejected"}, f"the strategy was told {told(run, cid)} of {cid}"
        runs = [p for p in venue.placements() if p.get(venue.ID_KEY) != "byhand7"]
        assert len(runs) == 1, f"the order was sent again: {runs}"
        assert pushed(venue, cid) == [], "the venue pushed an order it never took"
    no_credential(venue, logs, *run.strategy.errors)


# ---------------------------------------------------------------------------------------------- a resting entry
@pytest.mark.parametrize("name", sorted(VENUES))
async def test_late_new_of_a_resting_entry_can_be_cancelled(request, logs, name):
    """A limit buy at 29,000 the venue takes and rests, answered with a server failure; the query lags and the
    order's "new" push comes 2.5 s late. Once it comes, the books hold the entry (created told once, its margin
    reserved), and its cancel reaches the venue, which ends it: the venue holds nothing, the books hold no margin,
    each status told once."""
    venue = lagging(request, name, late=True)
    async with live(venue) as run:
        error, placed, cid = await placed_once(run, venue, limit_entry("outside-q4", "Buy", venue.qty, FAR_BELOW))
        assert [(h.side, h.price) for h in venue.held()] == [("BUY", FAR_BELOW)], venue.saw()
        await follows_the_push(run, venue, cid, margin_reserved(run), "the late new booked with its margin")
        venue.fake.delay_pushes(0)
        if error is not None:
            await warned_late(logs, cid, "outside-q4")

        cancels = len(venue.fake.requests)
        _, refused = await attempt(run, cancel("outside-q4"))
        assert refused is None, f"cancel() of the entry booked late was refused: {refused}; {venue.saw()}"
        method, path = CANCELS[name]
        names = {cid, venue_order_id(venue, name, cid)}
        sent = [r.get("params") for r in venue.fake.requests[cancels:] if (r["method"], r["path"]) == (method, path)]
        assert any(naming(p, names) for p in sent), \
            f"no cancel naming {sorted(names)} reached the venue: {sent}; {venue.saw()}"
        assert venue.held() == [], f"the cancel did not end the order at the venue; {venue.saw()}"
        await async_wait_until(lambda: "Cancelled" in told(run, cid), timeout=5,
                               what=f"the cancel told (heard {heard(run, 0)})")
        await flat_and_nothing_held(run)
        each_once(run, cid, "Created", "Cancelled")
        assert len(venue.placements()) == 1, venue.placements()
    no_credential(venue, logs, *run.strategy.errors)


@pytest.mark.parametrize("name", sorted(VENUES))
async def test_given_up_entry_ended_at_the_venue_leaves_nothing(request, logs, name):
    """The same resting limit buy, given up as not placed, is cancelled at the venue by another client of the
    account before its late pushes went out; they then tell it new and cancelled, nothing filled. The books end as
    they began (no margin held, no position), the run sends no cancel of its own, each status told at most once."""
    venue = lagging(request, name, late=True)
    async with live(venue) as run:
        error, placed, cid = await placed_once(run, venue, limit_entry("outside-q6", "Buy", venue.qty, FAR_BELOW))
        assert error is not None and "does not hold" in error, \
            f"the order query twice did not know {cid} and nothing was pushed, yet entry() gave {error!r}"
        plain_cancel(venue, name, cid)
        assert venue.held() == [], venue.saw()
        ours = len(venue.fake.requests)
        await async_wait_until(lambda: len(pushed(venue, cid)) >= 2, timeout=LATE + 5,
                               what=f"the late pushes of {cid}")
        await asyncio.sleep(FOLLOWS)
        await flat_and_nothing_held(run)
        method, path = CANCELS[name]
        assert [r for r in venue.fake.requests[ours:] if (r["method"], r["path"]) == (method, path)] == [], \
            "the run sent a cancel of an order the venue had ended"
        statuses = told(run, cid)
        assert len(statuses) == len(set(statuses)) and "Filled" not in statuses, statuses
        assert run.strategy.opened == [], run.strategy.opened
    no_credential(venue, logs, *run.strategy.errors)


# ---------------------------------------------------------------------------------------------- a stop entry
STOP_CANCELS = {"coinm": ("DELETE", "/dapi/v1/algoOrder"), "bybit": ("POST", "/v5/order/cancel"),
                "okx": ("POST", "/api/v5/trade/cancel-algos")}


def venue_stop_id(venue, name: str, cid: str) -> str:
    fake = venue.fake
    if name == "coinm":
        return str(next(a.algo_id for a in fake.algos.values() if a.client_algo_id == cid))
    return fake.order_by_link(cid).order_id if name == "bybit" else fake.algo_by_cl(cid).algo_id


@pytest.mark.parametrize("then", ["cancelled", "triggered"])
@pytest.mark.parametrize("when", ["pushed-at-once", "pushed-late"])
@pytest.mark.parametrize("name", sorted(VENUES))
async def test_stop_entry_told_by_the_stream_alone_is_booked(request, logs, name, when, then):
    """A buy stop entry at 30,500 the venue takes as its conditional (Bybit) or algo order (Binance, OKX), answered
    with a server failure, while its conditional-order query lags; the stream tells it waiting at once, or 2.5 s
    late. The books hold it as the venue does: its cancel reaches the venue and ends it (both then hold nothing),
    or, when the price rises through it, the venue fills its order at 30,600 and the run books that fill once (one
    opened trade, the books' long the venue's, the stop sent once; closing it leaves both flat)."""
    venue = lagging(request, name, late=when == "pushed-late", stop=True)
    async with live(venue) as run:
        _, error = await attempt(run, entry("outside-s7", "Buy", (30_500.0, "Up"), venue.qty))
        (placed,) = met(venue, stop=True)
        (sent,) = venue.placements(stop=True)
        cid = sent[venue.STOP_ID_KEY]

        def told_at() -> list[float]:
            return [round(t - placed["t"], 2) for t in pushed(venue, cid)]
        if when == "pushed-at-once":
            assert error is None, f"entry() raised for a stop the venue holds and pushed {told_at()} s after it " \
                                  f"arrived: {error}; the strategy heard {heard(run, 0)}; {venue.saw()}"
        await async_wait_until(lambda: pushed(venue, cid), timeout=LATE + 5, what=f"the push of {cid}")
        await asyncio.sleep(max(0.0, min(pushed(venue, cid)) + FOLLOWS - time.time()))
        venue.fake.delay_pushes(0)
        assert [(h.side, h.trigger) for h in venue.held()] == [("BUY", 30_500.0)], venue.saw()

        if then == "cancelled":
            requests = len(venue.fake.requests)
            _, refused = await attempt(run, cancel("outside-s7"))
            method, path = STOP_CANCELS[name]
            names = {cid, venue_stop_id(venue, name, cid)}
            cancels = [r["params"] for r in venue.fake.requests[requests:]
                       if (r["method"], r["path"]) == (method, path) and naming(r.get("params", {}), names)]
            assert refused is None and cancels, \
                f"the venue holds {cid} waiting (pushed {told_at()} s after it arrived), but the books do not: " \
                f"cancel() gave {refused!r}, {len(cancels)} cancel(s) reached the venue; the strategy heard " \
                f"{heard(run, 0)}; {venue.saw()}"
            await async_wait_until(lambda: {"Cancelled", "Deactivated"} & set(told(run, cid)), timeout=5,
                                   what=f"the stop's end told (heard {heard(run, 0)}; {venue.saw()})")
            await flat_and_nothing_held(run)
        else:
            venue.fake.move_price(30_600.0)
            await async_wait_until(lambda: venue.position() == pytest.approx(venue.qty), timeout=5,
                                   what=f"the venue filled the triggered stop ({venue.saw()})")
            try:
                await async_wait_until(lambda: run.strategy.opened, timeout=5, what="the triggered stop's fill")
            except AssertionError:
                position, _, _ = await run.books()
                raise AssertionError(f"the venue triggered and filled {cid}, the books hold {position} "
                                     f"{venue.unit}; the strategy heard {heard(run, 0)}; {venue.saw()}") from None
            await run.do(lambda trader: asyncio.sleep(0), 30_600.0)
            position, _, _ = await run.books()
            assert position == pytest.approx(venue.position()) and venue.held() == [], \
                f"books {position}; {venue.saw()}"
            assert [(q, p) for _, q, p in run.strategy.opened] == \
                [(pytest.approx(venue.qty), pytest.approx(30_600.0))], run.strategy.opened
            await run.do(close("outside-s7", venue.qty), 30_600.0)
            await async_wait_until(lambda: run.strategy.closed, timeout=5, what=f"the close booked ({venue.saw()})")
            await flat_and_nothing_held(run)
        if error is not None:
            await warned_late(logs, cid, "outside-s7")
        assert len(venue.placements(stop=True)) == 1, venue.placements(stop=True)
    no_credential(venue, logs, *run.strategy.errors)


# ---------------------------------------------------------------------------------------------- placed again meanwhile
@pytest.mark.parametrize("name", sorted(VENUES))
async def test_late_entry_beside_its_retry_is_booked_apart(request, logs, name):
    """The market buy given up as not placed is placed again by the strategy under the same id at once (a new client
    order id, answered as usual); then the venue's late pushes tell both filled. The books hold both beside each
    other, the late one as "{id} (late {client order id})": two opened trades, the books' long the venue's, two
    placements only; each closes by its own name and both end flat."""
    venue = lagging(request, name, late=True)
    async with live(venue) as run:
        error, placed, first = await placed_once(run, venue, entry("outside-q5", "Buy", qty=venue.qty))
        assert error is not None and "does not hold" in error, \
            f"the order query twice did not know {first} and nothing was pushed, yet entry() gave {error!r}"
        assert not pushed(venue, first), "the venue's push came before the run gave the order up: no retry to test"
        _, again = await attempt(run, entry("outside-q5", "Buy", qty=venue.qty))
        assert again is None, f"the entry placed again was refused: {again}; {venue.saw()}"
        late = f"outside-q5 (late {first})"
        await async_wait_until(lambda: len(run.strategy.opened) == 2, timeout=5,
                               what=f"both fills booked (opened {run.strategy.opened}, heard {heard(run, 0)})")
        venue.fake.delay_pushes(0)
        assert sorted(i for i, _, _ in run.strategy.opened) == sorted(["outside-q5", late]), run.strategy.opened
        await warned_late(logs, first, "outside-q5")
        await books_equal_the_venue(run, 2 * venue.qty)
        assert len(venue.placements()) == 2, venue.placements()
        await closed_flat(run, late, "outside-q5")
    no_credential(venue, logs, *run.strategy.errors)
