"""Placements whose REST answer is late, of unknown outcome or lost, in live runs on Binance COIN-M (BTCUSD_PERP, in
contracts of 100 USD), Bybit linear (BTCUSDT) and OKX linear swaps (BTC-USDT-SWAP, contracts of 0.01 BTC): the venue
carried the request out (the order stands, its pushes go out) or did not, and its answer is a server failure in its
own error shape, is held past the engine's wait, or never comes because the connection is cut after the request
arrived. Each scenario ends by asking the fake venue what it still holds (open orders, conditional or algo orders) and
what position it counts, in its own units: both must equal the run's books and what the handlers were told.

What the venues say. Binance, derivatives General Info: HTTP 5XX is "on Binance's side"; a 503 with "Unknown error,
please check your request or try again later." means "the API successfully sent the request but not get a response
within the timeout period. It is important to NOT treat this as a failure operation; the execution status is UNKNOWN
and could have been a success"; 408 "a timeout has occurred while waiting for a response from the backend server";
error codes -1007 TIMEOUT "Timeout waiting for response from backend server. Send status unknown; execution status
unknown." OKX, error codes: 50004 (HTTP 400) "API endpoint request timeout (does not mean that the request was
successful or failed, please check the request result)", 50001 (HTTP 503) "Service temporarily unavailable. Please
try again later." Bybit V5 documents no HTTP 5xx body; its envelope's codes 10000 "Server Timeout" and 10016
"Server error." are served here under 5xx statuses.

What the books must do comes from docs/paper-and-live.md: "An answer of unknown outcome is not a refusal. A placement
... whose answer is an HTTP 5xx or 408, a code the venue documents as "execution status unknown" ..., no answer
within 5 s, or a connection cut after the request was sent may stand at the venue. It is never sent again ...; the
venue is asked for it by its client order id instead ... until 9 s after the placement began": the venue holds it,
"the call returns as if the answer had come ... and each fill is booked once"; the venue does not know it, "the call
raises as a refusal does ... and the books are as before"; the venue cannot be asked either, "the call raises "The
outcome of order {id} is unknown: ..."", the order stays in the books as waiting ("the same entry cannot be placed
again meanwhile"), and "it is asked again every 2 s ... (and after any reconnection of the order stream)".
"""

from __future__ import annotations

import asyncio
import dataclasses
import logging

import pytest

import fake_binance_coinm
import fake_bybit
import fake_okx
from common import Fault, async_wait_until, clean
from test_binance_coinm import bybit_history  # noqa: F401 (a fixture: the run's history for BTCUSD_PERP)
import test_live_venue_ended
import test_live_venue_ended_more
from test_live_venue_ended import Held, OkxLinear, Run, entry, exit_with_stop_loss, live, stop_loss_falls_through
from test_live_venue_ended_more import BybitLinear, CoinmInverse, heard

MARK = 30_000.0
# Past the engine's 5 s wait for an answer and its 9 s of asking.
LATE = 12.0
LOST = {"held-past-the-wait": Fault(hold=LATE), "cut-after-arrival": Fault(cut=True)}


class Unanswered:
    """A venue's placements and order queries, by route, and the answers that leave a placement's outcome unknown."""

    PLACE: tuple[str, str]
    PLACE_STOP: tuple[str, str]
    QUERIES: tuple[tuple[str, str], ...]
    FAILURES: dict[str, Fault]   # the venue's server failures, in its own error shape
    DOWN: Fault          # what an order query answers while the venue cannot be asked
    ID_KEY: str          # the placement's client order id
    STOP_ID_KEY: str

    @classmethod
    def answers(cls, carried_out: bool) -> dict[str, Fault]:
        """Every answer that leaves the outcome unknown; one the venue did not carry out cuts the connection where it
        has no error to give."""
        every = {**cls.FAILURES, **LOST}
        if carried_out:
            return every
        return {label: dataclasses.replace(f, carry_out=False, cut=f.cut or not f.status) for label, f in every.items()}

    def failure(self) -> Fault:
        return next(iter(self.FAILURES.values()))

    def placements(self, stop: bool = False) -> list[dict]:
        """What each placement (of a stop, or of a plain order) the venue received asked, the refused and the faulted
        ones included."""
        method, path = self.PLACE_STOP if stop else self.PLACE
        shared = self.PLACE_STOP == self.PLACE
        return [r["params"] for r in self.fake.requests if r["method"] == method and r["path"] == path
                and "params" in r and (not shared or self.is_stop(r["params"]) == stop)]

    def is_stop(self, params: dict) -> bool:
        """Where stops and plain orders share a route: whether a placement's parameters are a stop's."""
        raise NotImplementedError

    def credentials(self) -> list[str]:
        """What must reach no log line nor error text: the key and its secret, a passphrase, the access token, every
        signature the venue saw and any listen key it handed out."""
        fake = self.fake
        return [fake.api_key, fake.api_secret, getattr(fake, "passphrase", fake.api_secret),
                test_live_venue_ended.TOKEN, test_live_venue_ended_more.TOKEN, *fake.signatures,
                *getattr(fake, "keys", {})]

    def queries_down(self, seconds: float) -> None:
        for method, path in self.QUERIES:
            self.fake.script(method, path, self.DOWN, times=None, seconds=seconds)


class Coinm(Unanswered, CoinmInverse):
    PLACE, PLACE_STOP = ("POST", "/dapi/v1/order"), ("POST", "/dapi/v1/algoOrder")
    QUERIES = tuple(("GET", f"/dapi/v1/{p}") for p in ("order", "openOrders", "allOrders", "algoOrder",
                                                         "openAlgoOrders", "userTrades"))
    FAILURES = fake_binance_coinm.SERVER_FAILURES
    DOWN = dataclasses.replace(FAILURES["503-unknown-error"], carry_out=False)
    ID_KEY, STOP_ID_KEY = "newClientOrderId", "clientAlgoId"


class Bybit(Unanswered, BybitLinear):
    PLACE = PLACE_STOP = ("POST", "/v5/order/create")
    QUERIES = (("GET", "/v5/order/realtime"), ("GET", "/v5/order/history"), ("GET", "/v5/execution/list"))
    FAILURES = fake_bybit.SERVER_FAILURES
    DOWN = dataclasses.replace(FAILURES["503-server-error"], carry_out=False)
    ID_KEY = STOP_ID_KEY = "orderLinkId"

    def is_stop(self, params: dict) -> bool:
        return "triggerPrice" in params


class Okx(Unanswered, OkxLinear):
    PLACE, PLACE_STOP = ("POST", "/api/v5/trade/order"), ("POST", "/api/v5/trade/order-algo")
    QUERIES = tuple(("GET", f"/api/v5/trade/{p}") for p in ("order", "orders-pending", "order-algo",
                                                              "orders-algo-pending", "orders-algo-history", "fills"))
    FAILURES = fake_okx.SERVER_FAILURES
    DOWN = dataclasses.replace(FAILURES["503-unavailable"], carry_out=False)
    ID_KEY, STOP_ID_KEY = "clOrdId", "algoClOrdId"

    def sessions(self) -> int:
        return self.fake.logins


VENUES = {"coinm": Coinm, "bybit": Bybit, "okx": Okx}


def cases(carried_out: bool) -> list:
    return [pytest.param(name, label, id=f"{name}-{label}")
            for name, venue in VENUES.items() for label in venue.answers(carried_out)]


async def attempt(run: Run, step, price: float = MARK):
    """Plays one bar whose handler runs `step`: (its result, None), or (None, the engine's error text)."""
    errors = len(run.strategy.errors)
    try:
        return await run.do(step, price), None
    except AssertionError:
        if len(run.strategy.errors) == errors:
            raise
        return None, run.strategy.errors[-1]


def opened(run: Run) -> list[tuple]:
    return [(pytest.approx(q), pytest.approx(p)) for _, q, p in run.strategy.opened]


async def books_equal_the_venue(run: Run, holds: float) -> None:
    """The venue counts `holds` and keeps no order open; the books count the same, after a bar has gone by."""
    venue = run.venue
    await run.do(lambda trader: asyncio.sleep(0))
    position, _, _ = await run.books()
    assert venue.position() == pytest.approx(holds) and venue.held() == [], \
        f"books: position {position}; {venue.saw()}"
    assert position == pytest.approx(holds), f"the books hold {position} {venue.unit}; {venue.saw()}"
    clean(venue.fake)


@pytest.fixture
def logs(caplog):
    """Every engine log line, DEBUG included (the engine's loggers run at DEBUG from the start: conftest.py)."""
    caplog.set_level(logging.DEBUG)
    return caplog


def no_credential(venue: Unanswered, logs, *texts: str) -> None:
    """No credential in the engine's log lines nor in the error texts."""
    engine = [r.getMessage() for r in logs.records if r.name.split(".")[0] in ("zorvane", "vx_core", "vx_exchanges")]
    assert engine and venue.fake.signatures, "no engine log line captured, or no signature the venue saw"
    secrets = venue.credentials()
    for text in engine + [t for t in texts if t]:
        if any(secret in text for secret in secrets):
            for i, secret in enumerate(secrets):
                text = text.replace(secret, f"<credential {i}>")
            raise AssertionError(f"a credential of {venue.exchange} reached a log line or an error text: {text[:300]}")


def met(venue: Unanswered, stop: bool = False) -> list[dict]:
    route = venue.PLACE_STOP if stop else venue.PLACE
    faulted = venue.fake.faulted(*route)
    assert faulted, f"no placement met the scripted answer; the venue saw {venue.placements(stop)}"
    return faulted


# ---------------------------------------------------------------------------------------------- the venue placed it
@pytest.mark.parametrize("name, answer", cases(carried_out=True))
async def test_entry_the_venue_filled_is_booked_once(request, logs, name, answer):
    """A market buy the venue fills at 30,000 (its pushes go out) whose answer is a server failure in the venue's own
    error shape, is held past the engine's wait, or never comes (the connection cut after the request arrived):
    `entry()` returns, one opened trade of the entry at the venue's fill price, the books' long equals the venue's,
    and the venue received exactly one placement."""
    venue = VENUES[name](request)
    venue.fake.script(*venue.PLACE, venue.answers(carried_out=True)[answer])
    async with live(venue) as run:
        _, error = await attempt(run, entry("outside-u1", "Buy", qty=venue.qty))
        met(venue)
        if error is not None:
            await asyncio.sleep(1.0)
            position, _, _ = await run.books()
            raise AssertionError(f"entry() raised for an order the venue filled: {error}; a second on, the books hold "
                                 f"{position} {venue.unit}, the strategy heard {heard(run, 0)}; {venue.saw()}")
        await async_wait_until(lambda: run.strategy.opened, timeout=5,
                               what=f"the entry's fill booked (heard {heard(run, 0)}; {venue.saw()})")
        await books_equal_the_venue(run, venue.qty)
        assert opened(run) == [(venue.qty, MARK)], f"opened trades {run.strategy.opened}: one at {MARK} expected"
        assert len(venue.placements()) == 1, f"the order was sent again: {venue.placements()}"
    no_credential(venue, logs)


# ---------------------------------------------------------------------------------------------- the venue never had it
@pytest.mark.parametrize("name, answer", cases(carried_out=False))
async def test_entry_the_venue_never_placed_fails_as_a_refusal(request, logs, name, answer):
    """The same answers for a market buy the venue did not carry out: asked by its client order id, the venue does
    not know it. `entry()` raises (the venue does not hold the order), the books are as before (flat, wallet and
    available balance unchanged), the venue holds nothing, and a new buy entry is then accepted and filled once."""
    venue = VENUES[name](request)
    venue.fake.script(*venue.PLACE, venue.answers(carried_out=False)[answer])
    async with live(venue) as run:
        before = await run.books()
        _, error = await attempt(run, entry("outside-u1", "Buy", qty=venue.qty))
        met(venue)
        (sent,) = venue.placements()
        assert error is not None, f"entry() returned for an order the venue never placed; {venue.saw()}"
        assert "does not hold" in error and sent[venue.ID_KEY] in error, \
            f"the error does not say that the venue does not hold {sent[venue.ID_KEY]}: {error}"
        assert venue.position() == 0 and venue.held() == [], venue.saw()
        assert await run.books() == pytest.approx(before), f"books before {before}, after {await run.books()}"
        assert run.strategy.opened == [], run.strategy.opened

        _, error = await attempt(run, entry("outside-u2", "Buy", qty=venue.qty))
        assert error is None, f"a new buy entry was refused: {error}; {venue.saw()}"
        await async_wait_until(lambda: run.strategy.opened, timeout=5, what=f"u2's fill booked ({venue.saw()})")
        await books_equal_the_venue(run, venue.qty)
        assert opened(run) == [(venue.qty, MARK)], run.strategy.opened
        assert len(venue.placements()) == 2, venue.placements()
    no_credential(venue, logs, *run.strategy.errors)


# ---------------------------------------------------------------------------------------------- an exit's stop loss
@pytest.mark.parametrize("taken", [True, False], ids=["taken", "never-taken"])
@pytest.mark.parametrize("name", sorted(VENUES))
async def test_exit_stop_loss_answered_with_a_server_failure(request, name, taken):
    """u1 long; its exit's stop loss at 29,000 goes to the venue, whose answer is a server failure. Taken (it waits
    there as the venue's conditional or algo order), `exit()` returns; never taken, asked by its client id the venue
    does not know it, `exit()` raises, the venue holds no order, the books still hold the long, and the exit placed
    again is taken. The price then falls to 28,900, the venue triggers the stop loss and fills it: one closed trade
    at 28,900, both flat, nothing open at the venue nor margin held in the books."""
    venue = VENUES[name](request)
    async with live(venue) as run:
        await run.do(entry("outside-u1", "Buy", qty=venue.qty))
        await async_wait_until(lambda: run.strategy.opened, timeout=5, what=f"u1 opened ({venue.saw()})")
        fault = venue.failure()
        venue.fake.script(*venue.PLACE_STOP, fault if taken else dataclasses.replace(fault, carry_out=False))
        _, error = await attempt(run, exit_with_stop_loss("outside-u1", 29_000.0, venue.qty))
        met(venue, stop=True)
        if taken:
            assert error is None, f"exit() raised for a stop loss the venue holds: {error}; {venue.saw()}"
        else:
            (sent,) = venue.placements(stop=True)
            assert error is not None and "does not hold" in error and sent[venue.STOP_ID_KEY] in error, \
                f"exit() of a stop loss the venue never took: {error}; {venue.saw()}"
            assert venue.held() == [] and venue.position() == pytest.approx(venue.qty), venue.saw()
            assert (await run.books())[0] == pytest.approx(venue.qty), venue.saw()
            _, error = await attempt(run, exit_with_stop_loss("outside-u1", 29_000.0, venue.qty))
            assert error is None, f"the exit placed again was refused: {error}; {venue.saw()}"
        assert venue.held() == [Held("SELL", pytest.approx(venue.qty), None, 29_000.0, "Down")], venue.saw()
        await stop_loss_falls_through(run, "u1's stop loss")
        assert len(venue.placements(stop=True)) == (1 if taken else 2), \
            f"stop loss placements: {venue.placements(stop=True)}"


# ---------------------------------------------------------------------------------------------- nobody to ask
@pytest.mark.parametrize("name", sorted(VENUES))
async def test_entry_the_venue_cannot_be_asked_about_settles_later(request, logs, name):
    """The private stream is down and the venue's order queries answer a server failure for 12 s when a market buy
    it fills is answered with a server failure too: `entry()` raises that the outcome of the order (named) is unknown;
    the same entry placed again meanwhile is refused without reaching the venue. Once the venue answers again, with
    the stream still down, the books follow it: one opened trade at the fill price, the books' long the venue's. The
    stream then comes back and the catch-up books nothing twice."""
    venue = VENUES[name](request)
    async with live(venue) as run:
        sessions = venue.sessions()
        venue.fake.drop_streams(hold=True)
        try:
            venue.fake.script(*venue.PLACE, venue.failure())
            venue.queries_down(LATE)
            _, error = await attempt(run, entry("outside-u1", "Buy", qty=venue.qty))
            met(venue)
            (sent,) = venue.placements()
            assert venue.position() == pytest.approx(venue.qty), venue.saw()
            assert error is not None, f"entry() returned while the venue could not be asked; the strategy heard " \
                                      f"{heard(run, 0)}; {venue.saw()}"
            assert "unknown" in error and sent[venue.ID_KEY] in error, \
                f"the error does not say that the outcome of {sent[venue.ID_KEY]} is unknown: {error}"

            _, again = await attempt(run, entry("outside-u1", "Buy", qty=venue.qty))
            assert again is not None and len(venue.placements()) == 1, \
                f"the entry was placed again while its outcome was unknown ({again}): {venue.placements()}"

            try:
                await async_wait_until(lambda: run.strategy.opened, timeout=LATE + 6, what="the fill booked")
            except AssertionError:
                position, _, _ = await run.books()
                raise AssertionError(f"the venue answers again and holds u1 filled, but the books hold {position} "
                                     f"{venue.unit} and the strategy heard {heard(run, 0)}; {venue.saw()}") from None
            await books_equal_the_venue(run, venue.qty)
        finally:
            venue.fake.release_streams()
        await async_wait_until(lambda: venue.reconnected(sessions), timeout=15, what="the private stream back")
        await asyncio.sleep(1.0)
        await books_equal_the_venue(run, venue.qty)
        assert opened(run) == [(venue.qty, MARK)], f"opened trades {run.strategy.opened}: one at {MARK} expected"
        assert len(venue.placements()) == 1, venue.placements()
    no_credential(venue, logs, *run.strategy.errors)


# ---------------------------------------------------------------------------------------------- a late answer
@pytest.mark.parametrize("name", sorted(VENUES))
async def test_fill_pushed_before_the_late_answer_is_booked_once(request, name):
    """The venue places and fills a market buy and pushes the fill on the private stream while it holds the answer
    back for 1 s: the fill is booked once, `entry()` returns, the books' long is the venue's."""
    venue = VENUES[name](request)
    venue.fake.script(*venue.PLACE, Fault(hold=1.0))
    async with live(venue) as run:
        _, error = await attempt(run, entry("outside-u1", "Buy", qty=venue.qty))
        assert error is None, f"entry() raised for an order the venue filled: {error}; {venue.saw()}"
        (placed,) = met(venue)
        pushed = [e for e in venue.fake.ws_log if e["dir"] == "out" and placed["t"] < e["t"] < placed["answered"]]
        assert pushed, "no push went out before the held answer"
        await async_wait_until(lambda: run.strategy.opened, timeout=5, what=f"the fill booked ({venue.saw()})")
        await books_equal_the_venue(run, venue.qty)
        assert opened(run) == [(venue.qty, MARK)], f"opened trades {run.strategy.opened}: one at {MARK} expected"
        assert len(venue.placements()) == 1, venue.placements()
