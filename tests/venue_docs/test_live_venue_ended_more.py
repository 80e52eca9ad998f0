"""Stops that the venue ends by itself, in live runs on Bybit linear futures (BTCUSDT, quantities in BTC) and Binance
COIN-M futures (BTCUSD_PERP, quantities in contracts of 100 USD): a stop the user cancels in the venue's app, one the
venue rejects at its trigger or expires, an exit's stop loss the venue triggers and fills (its pushes in either
order), and each of those while the private stream is down. Each scenario ends by asking the fake venue what it still
holds and what position it counts, in its own units: both must equal the run's books.

What the venues do comes from their docs (see the fakes' headers). Bybit (docs/v5): a conditional order waits
`Untriggered`; cancelled before its trigger it is `Deactivated` ("UTA: ... conditional order ... cancelled before they
are triggered"); at its trigger it is `Triggered` ("instantaneous state for conditional orders from Untriggered to
New"), then fills under the same orderId, or ends `Rejected` or `Cancelled` ("If the margin is insufficient after the
conditional order is triggered, the order will be cancelled"); `GET /v5/order/realtime` by orderLinkId answers ended
orders too. Binance COIN-M: an algo order waits `NEW`; the Algo Update event tells CANCELED, EXPIRED ("canceled by the
system") and REJECTED ("denied by the matching engine, such as in scenarios of margin check failures", its reason in
`rm`); a triggered one's TRIGGERED names its order in the matching engine (`ai`), whose own ORDER_TRADE_UPDATEs may
come before or after it (the user-data stream orders only "messages of the same event type"); Query Algo Order
(`GET /dapi/v1/algoOrder`) tells each end.

What the books must do comes from the engine's user docs: docs/strategies.md (a stop entry "waits for its trigger ...
on the venue in a live run"; "with no position open the available balance equals the wallet balance"),
docs/paper-and-live.md ("An exit's take-profit and stop-loss go to the exchange as conditional orders and are booked
when the exchange reports them triggered and filled"; after a stream drop "the trader asks the exchange's REST
interface for each order of the run it holds open (Bybit: `GET /v5/order/realtime` by `orderLinkId` ...) and applies
what the stream missed, in order and once"), docs/exchanges/binance.md (COIN-M conditional orders: "`CANCELED` and
`EXPIRED` cancelled, `REJECTED` rejected"; "the fill arrives whether Binance sends the `FINISHED` event, the order's
own updates, or both; told twice, a trader applies it once").
"""

from __future__ import annotations

import pytest

from common import async_wait_until
from test_binance_coinm import bybit_history, btcusd  # noqa: F401 (bybit_history: a fixture)
from test_bybit import status_name
import test_live_venue_ended as ended
from test_live_venue_ended import (Held, Run, close, entry, flat_and_nothing_held, follows_what_the_outage_hid, live,
                                   long_with_stop_loss, stop_loss_fills_once)

TOKEN = "outside-venue-ended-more-token"


class Venue(ended.Venue):
    """One market, in its own units (`unit`): what the fake holds, how it ends a stop, what the engine asked of it."""

    def through(self) -> float:
        """A price 100 beyond the waiting stop's trigger, the way it waits for."""
        (held,) = [h for h in self.held() if h.trigger is not None]
        return held.trigger + (100.0 if held.direction == "Up" else -100.0)


class BybitLinear(Venue):
    """BTCUSDT in a unified account (Live, mainnet hosts): stops are conditional orders (`triggerPrice`)."""

    fixture, exchange, secret_name, unit = "bybit", "BybitLinear", "bybit_linear", "BTC"
    qty = 0.01
    # How the strategy is told each end. The engine's OrderStatus has Bybit's `Deactivated`, and the user docs count
    # it among an order's ends (docs/paper-and-live.md: "cancelled, rejected or deactivated").
    ENDINGS = {"cancelled": ("Cancelled", "Deactivated"), "rejected": ("Rejected",),
               "cancelled-at-trigger": ("Cancelled",)}

    def config(self, secret_id: str):
        from zorvane.models import (DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig,
                                    RuntimeMode, Symbol)
        self.mgmt.store_exchange(TOKEN, secret_id, self.secret_name, "mainnet", self.fake.api_key,
                                 self.fake.api_secret)
        return RuntimeConfig(mode=RuntimeMode.Live, datahub_config=DatahubConfig(), symbol=Symbol("BTC", "USDT"),
                             exchange=Exchange.BybitLinear, intervals=[Interval.OneMinute], comission=0.00055,
                             leverage=1.0, initial_capital=1_000.0, order_size=OrderSize(OrderSizeUnit.Base, self.qty),
                             candle_length=10, secret_id=secret_id, access_token=TOKEN)

    def held(self) -> list[Held]:
        out = []
        for o in self.fake.open_orders():
            waiting = o.status == "Untriggered"
            out.append(Held(o.side.upper(), round(o.qty - o.cum_qty, 8), o.price if o.order_type == "Limit" else None,
                            o.trigger_price if waiting else None,
                            {1: "Up", 2: "Down"}[o.trigger_direction] if waiting else None))
        return out

    def position(self) -> float:
        return round(self.fake.signed_position(), 8)

    def stop_id(self) -> str:
        (order,) = [o for o in self.fake.open_orders() if o.status == "Untriggered"]
        return order.order_id

    def client_id(self, stop_id: str) -> str:
        return self.fake.orders[stop_id].link_id

    def end(self, stop_id: str, how: str, push: bool = True) -> None:
        """cancelled: in Bybit's app (`Deactivated`); rejected / cancelled-at-trigger: the price goes through it and
        the order it carries fails (`Triggered`, then `Rejected` or `Cancelled`); triggered: it fills."""
        if how == "cancelled":
            self.fake.cancel_in_app(stop_id, push=push)
            return
        self.fake.fail_triggers = {"rejected": "Rejected", "cancelled-at-trigger": "Cancelled"}.get(how)
        try:
            self.fake.move_price(self.through(), push=push)
        finally:
            self.fake.fail_triggers = None

    def push_order(self, first: str) -> None:
        self.fake.trigger_push_order = ("stop", "order") if first == "stop" else ("order", "stop")

    def asked_for(self, stop_id: str) -> bool:
        names = (f"orderId={stop_id}", f"orderLinkId={self.client_id(stop_id)}")
        return any(r["method"] == "GET" and r["path"] in ("/v5/order/realtime", "/v5/order/history")
                   and any(n in r["query"].split("&") for n in names) for r in self.fake.requests)

    def cancels_for(self, stop_id: str) -> list[dict]:
        link = self.client_id(stop_id)
        return [r["params"] for r in self.fake.requests if r["path"] == "/v5/order/cancel" and "params" in r
                and (r["params"].get("orderId") == stop_id or r["params"].get("orderLinkId") == link)]

    def sessions(self) -> int:
        return self.fake.auth_count

    def reconnected(self, sessions: int) -> bool:
        return self.fake.auth_count > sessions and self.fake.private_ready()


class CoinmInverse(Venue):
    """BTCUSD_PERP on a one-way account (LiveTestnet): stops are algo orders (`/dapi/v1/algoOrder`)."""

    fixture, exchange, secret_name, unit = "coinm", "BinanceInverse", "binance_inverse", "contracts"
    qty = 2.0
    ENDINGS = {"cancelled": ("Cancelled",), "expired": ("Cancelled",), "rejected": ("Rejected",)}

    def __init__(self, request) -> None:
        super().__init__(request)
        request.getfixturevalue("bybit_history")   # the run's history comes from Bybit's klines

    def config(self, secret_id: str):
        from zorvane.models import (DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig,
                                    RuntimeMode)
        self.mgmt.store_exchange(TOKEN, secret_id, self.secret_name, "testnet", self.fake.api_key,
                                 self.fake.api_secret)
        return RuntimeConfig(mode=RuntimeMode.LiveTestnet, datahub_config=DatahubConfig(), symbol=btcusd(),
                             exchange=Exchange.BinanceInverse, intervals=[Interval.OneMinute], comission=0.0005,
                             leverage=1.0, initial_capital=0.5, order_size=OrderSize(OrderSizeUnit.Base, 1.0),
                             candle_length=10, secret_id=secret_id, access_token=TOKEN)

    def held(self) -> list[Held]:
        plain = [Held(o.side, o.qty - o.executed, o.price if o.order_type == "LIMIT" else None, None, None)
                 for o in self.fake.open_orders()]
        waiting = []
        for a in self.fake.open_algos():
            rises = (a.order_type in ("STOP", "STOP_MARKET")) == (a.side == "BUY")
            waiting.append(Held(a.side, int(a.qty) if a.qty else 0, float(a.price) if a.order_type in
                                ("STOP", "TAKE_PROFIT") else None, float(a.trigger), "Up" if rises else "Down"))
        return plain + waiting

    def position(self) -> int:
        return self.fake.position_amt("BTCUSD_PERP")

    def stop_id(self) -> int:
        (algo,) = self.fake.open_algos()
        return algo.algo_id

    def client_id(self, stop_id: int) -> str:
        return self.fake.algos[stop_id].client_algo_id

    def end(self, stop_id: int, how: str, push: bool = True) -> None:
        """cancelled: in Binance's app (CANCELED); expired: by Binance's system (EXPIRED); rejected: the price goes
        through it and the matching engine denies it (TRIGGERING, REJECTED with `rm`); triggered: it fills."""
        if how == "cancelled":
            self.fake.cancel_algo_in_app(stop_id, push=push)
            return
        if how == "expired":
            self.fake.expire_algo(stop_id, push=push)
            return
        self.fake.fail_triggers = "Margin is insufficient." if how == "rejected" else None
        try:
            self.fake.move_price(self.through(), push=push)
        finally:
            self.fake.fail_triggers = None

    def push_order(self, first: str) -> None:
        """"stop": the ALGO_UPDATEs first; "order": the order's own events first; "as-they-happen"."""
        self.fake.algo_push_order = {"stop": ("stop", "order"), "order": ("order", "stop")}.get(first)

    def asked_for(self, stop_id: int) -> bool:
        cid = self.client_id(stop_id)
        return any(r["method"] == "GET" and r["path"] == "/dapi/v1/algoOrder" and
                   (r.get("params", {}).get("algoId") == str(stop_id) or r.get("params", {}).get("clientAlgoId") == cid)
                   for r in self.fake.requests)

    def cancels_for(self, stop_id: int) -> list[dict]:
        cid = self.client_id(stop_id)
        named = []
        for r in self.fake.requests:
            if r["method"] == "DELETE" and r["path"] == "/dapi/v1/algoOrder" and "params" in r:
                given = {k.lower(): v for k, v in r["params"].items()}
                if given.get("algoid") == str(stop_id) or given.get("clientalgoid") == cid:
                    named.append(r["params"])
        return named

    def sessions(self) -> int:
        return sum(1 for e in self.fake.ws_log if e.get("dir") == "open")

    def reconnected(self, sessions: int) -> bool:
        return self.sessions() > sessions and self.fake.stream_ready()


VENUES = {"bybit": BybitLinear, "coinm": CoinmInverse}


def heard(run: Run, since: int) -> list[str]:
    return [f"{status_name(u)} ({u.exchange_order_id}/{u.client_order_id})" for u in run.strategy.updates[since:]]


async def told_ended(run: Run, since: int, stop_id, wanted: tuple[str, ...], what: str) -> None:
    """An update after the first `since` tells the strategy that the stop (by the venue's id or the run's client id)
    ended with one of the `wanted` statuses."""
    names = {str(stop_id), run.venue.client_id(stop_id)}

    def told():
        return any(status_name(u) in wanted and names & {u.exchange_order_id, u.client_order_id}
                   for u in run.strategy.updates[since:])
    try:
        await async_wait_until(told, timeout=5, what="the stop's end told to the strategy")
    except AssertionError:
        raise AssertionError(f"the venue ended {what} (ids {sorted(names)}); {'/'.join(wanted)} expected, the "
                             f"strategy heard {heard(run, since)}; {run.venue.saw()}") from None


def params(*cases):
    """pytest params of (venue name, case...) with readable ids."""
    return [pytest.param(*case, id="-".join(str(c) for c in case)) for case in cases]


# ---------------------------------------------------------------------------------------------- ended without a fill
@pytest.mark.parametrize("name, how", params(
    ("bybit", "cancelled"), ("bybit", "rejected"), ("bybit", "cancelled-at-trigger"),
    ("coinm", "cancelled"), ("coinm", "expired"), ("coinm", "rejected")))
async def test_stop_entry_ended_by_the_venue_leaves_the_books(request, name, how):
    """A buy stop entry waits at the venue (Bybit `Untriggered`, Binance `NEW`); the venue ends it without a fill: the
    user cancels it in the app (Bybit `Deactivated`, Binance CANCELED), Binance's system expires it (EXPIRED), or the
    price goes through it and the venue refuses the order it would place (Bybit `Triggered` then `Rejected` or
    `Cancelled`; Binance TRIGGERING then REJECTED, "Margin is insufficient." in `rm`). The strategy is told (Cancelled,
    Bybit's `Deactivated` as Deactivated, or Rejected for a rejection), the books drop it, no margin stays held, and
    a new buy entry is then accepted (a stop entry the books still held would refuse it: "Order with side 'Buy'
    already exists"). Closing that leaves both flat, and no cancel ever goes out for the ended stop."""
    venue = VENUES[name](request)
    async with live(venue) as run:
        await run.do(entry("outside-s1", "Buy", (30_500.0, "Up"), venue.qty))
        assert venue.held() == [Held("BUY", pytest.approx(venue.qty), None, 30_500.0, "Up")], venue.saw()
        assert (await run.books())[0] == 0.0, venue.saw()
        stop_id, since = venue.stop_id(), len(run.strategy.updates)
        venue.end(stop_id, how)
        assert venue.held() == [] and venue.position() == 0, venue.saw()
        await told_ended(run, since, stop_id, venue.ENDINGS[how], f"the stop entry ({how})")
        _, wallet, available = await run.books()
        assert available == pytest.approx(wallet, rel=1e-9), f"wallet {wallet}, available {available}: margin held"

        mark = venue.fake.mark
        await run.do(entry("outside-e2", "Buy", qty=venue.qty), mark)
        await async_wait_until(lambda: run.strategy.opened, timeout=10,
                               what=f"e2 opened (errors {run.strategy.errors}; {venue.saw()})")
        position, _, _ = await run.books()
        assert position == pytest.approx(venue.qty) == venue.position(), f"books {position}; {venue.saw()}"
        await run.do(close("outside-e2", venue.qty), mark)
        await async_wait_until(lambda: run.strategy.closed, timeout=5, what=f"e2 closed ({venue.saw()})")
        cancels = venue.cancels_for(stop_id)
        await flat_and_nothing_held(run)
        assert cancels == [], f"{len(cancels)} cancel(s) went out for the stop entry the venue had already ended " \
                              f"({venue.client_id(stop_id)}): {cancels}; the strategy heard {heard(run, since)}"


@pytest.mark.parametrize("name, how", params(
    ("bybit", "cancelled"), ("bybit", "rejected"), ("bybit", "cancelled-at-trigger"),
    ("coinm", "cancelled"), ("coinm", "expired"), ("coinm", "rejected")))
async def test_exit_stop_loss_ended_by_the_venue_is_dropped(request, name, how):
    """e1 long with its exit's stop loss at 29,000 waiting at the venue; the venue ends the stop loss without a fill
    (cancelled in the app, expired, or refused at its trigger as the price falls through it). The strategy is told,
    the books drop the stop loss and keep the long the venue still holds; the close of e1 then sends no cancel for
    the ended stop loss (the venue would refuse it: Bybit 110001 "Order does not exist.", Binance -2011 "Unknown order
    sent.") and leaves both flat with nothing held."""
    venue = VENUES[name](request)
    async with live(venue) as run:
        await long_with_stop_loss(run)
        stop_id, since = venue.stop_id(), len(run.strategy.updates)
        venue.end(stop_id, how)
        assert venue.held() == [] and venue.position() == pytest.approx(venue.qty), venue.saw()
        await told_ended(run, since, stop_id, venue.ENDINGS[how], f"e1's stop loss ({how})")
        position, _, _ = await run.books()
        assert position == pytest.approx(venue.qty), f"books {position}; {venue.saw()}"

        await run.do(close("outside-e1", venue.qty), venue.fake.mark)
        await async_wait_until(lambda: run.strategy.closed, timeout=5,
                               what=f"e1 closed (errors {run.strategy.errors}; {venue.saw()})")
        cancels = venue.cancels_for(stop_id)
        await flat_and_nothing_held(run)
        assert cancels == [], f"the close sent {len(cancels)} cancel(s) for the stop loss the venue had already " \
                              f"ended ({venue.client_id(stop_id)}): {cancels}; the strategy heard {heard(run, since)}"


# ---------------------------------------------------------------------------------------------- triggered and filled
@pytest.mark.parametrize("name, first", params(
    ("bybit", "stop"), ("bybit", "order"), ("coinm", "as-they-happen"), ("coinm", "stop"), ("coinm", "order")))
async def test_exit_stop_loss_triggered_by_the_venue_closes_the_trade_once(request, name, first):
    """e1 long, its exit's stop loss at 29,000. The price falls to 28,900: the venue triggers the stop loss and fills
    its market sell at 28,900 (Bybit: the conditional order's own pushes, `Triggered` then `Filled` under the same
    orderId; Binance: ALGO_UPDATE TRIGGERING, TRIGGERED naming its order, FINISHED, and that order's own
    ORDER_TRADE_UPDATEs), those pushes coming as they happen, the stop's first ("stop") or its fill's first
    ("order"). The run books exactly one closed trade at 28,900 and ends flat with the venue holding nothing."""
    await stop_loss_fills_once(VENUES[name](request), first)


# ---------------------------------------------------------------------------------------------- during an outage
OUTAGES = params(
    ("bybit", "entry", "cancelled"), ("bybit", "entry", "rejected"), ("bybit", "entry", "triggered"),
    ("bybit", "exit", "cancelled"), ("bybit", "exit", "rejected"), ("bybit", "exit", "triggered"),
    ("coinm", "entry", "cancelled"), ("coinm", "entry", "expired"), ("coinm", "entry", "rejected"),
    ("coinm", "entry", "triggered"), ("coinm", "exit", "cancelled"), ("coinm", "exit", "expired"),
    ("coinm", "exit", "rejected"),
    ("coinm", "exit", "triggered"))


@pytest.mark.parametrize("name, kind, how", OUTAGES)
async def test_stop_that_ended_during_an_outage_is_read_back(request, name, kind, how):
    """A stop held in the books (a buy stop entry at 30,500, or e1's exit stop loss at 29,000) ends at the venue while
    the private stream is down, so no push tells it: cancelled in the app, expired, rejected at its trigger, or
    triggered and filled by a price move through it. After the reconnection the engine asks the venue over REST
    (Bybit: `GET /v5/order/realtime` by its orderLinkId or orderId; Binance: Query Algo Order) and the books follow
    once: a filled one is booked as its fill, an ended one is dropped (the strategy told, a new entry on that side
    accepted); both then end flat with the venue holding nothing."""
    venue = VENUES[name](request)
    async with live(venue) as run:
        if kind == "entry":
            await run.do(entry("outside-s1", "Buy", (30_500.0, "Up"), venue.qty))
        else:
            await long_with_stop_loss(run)
        stop_id, since, sessions = venue.stop_id(), len(run.strategy.updates), venue.sessions()
        venue.fake.drop_streams(hold=True)
        try:
            venue.end(stop_id, how, push=False)
        finally:
            venue.fake.release_streams()
        await async_wait_until(lambda: venue.reconnected(sessions), timeout=15, what="the private stream back")
        filled = how == "triggered"
        if not filled:
            await told_ended(run, since, stop_id, venue.ENDINGS[how], f"the stop ({how}, during the outage)")
        await follows_what_the_outage_hid(run, kind, how, since, stop_id, venue.ENDINGS[how] if not filled else ())
        cancels = venue.cancels_for(stop_id) if not filled else []
        await flat_and_nothing_held(run)
        assert cancels == [], f"{len(cancels)} cancel(s) went out for the stop the venue had already ended " \
                              f"({venue.client_id(stop_id)}): {cancels}; the strategy heard {heard(run, since)}"
