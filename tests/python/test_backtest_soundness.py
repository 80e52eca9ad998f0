"""Backtests whose results can be trusted, as a user meets them from Python:
candles are played only once closed, orders no exchange takes are refused
without changing anything, reduce-only orders never grow a position, the
books balance when the position is flat, and bad candle files are refused with
the file, the line and the reason. Each scenario runs in a fresh interpreter
pointed at the fake Bybit exchange (the pair's trading rules, and the klines of
runs without a CSV file)."""

import pytest

from tests import scenarios

START_MS = 1_704_067_200_000  # 2024-01-01T00:00:00Z
MINUTES = 12


def candle_row(open_ms: int, close: float, **fields) -> str:
    values = {"open": close - 0.5, "high": close + 1, "low": close - 1, "close": close, "volume": 2.5, **fields}
    return (f"{open_ms},{values['open']},{values['high']},{values['low']},{values['close']},{values['volume']},"
            f"{open_ms + 59_999},0,7")


def minute_rows(closes) -> list[str]:
    return [candle_row(START_MS + i * 60_000, close) for i, close in enumerate(closes)]


@pytest.fixture(scope="module")
def candle_file(tmp_path_factory):
    """Twelve one-minute candles closing at 100, 101, ... 111."""
    path = tmp_path_factory.mktemp("candles") / "btcusdt_1m.csv"
    path.write_text("\n".join(minute_rows(100.0 + i for i in range(MINUTES))) + "\n")
    return path


PRELUDE = """
import asyncio, datetime, json, logging, math, os
from zorvane.models import *
from zorvane.runtime import Runtime

UTC = datetime.timezone.utc
START = datetime.datetime(2024, 1, 1, tzinfo=UTC)

def config(kline_path=None, minutes=12, intervals=(Interval.OneMinute,), slippage=0.0, comission=0.001):
    datahub = DatahubConfig(kline_path=kline_path) if kline_path else DatahubConfig()
    return RuntimeConfig(RuntimeMode.Backtest, datahub, Symbol("BTC", "USDT"), Exchange.BybitLinear,
                         list(intervals), comission, 2.0, 10000.0, OrderSize(OrderSizeUnit.Base, 1.0),
                         START, START + datetime.timedelta(minutes=minutes), slippage, 5)

async def books(trader):
    position = await trader.position()
    return [await trader.get_current_wallet_balance(), await trader.get_current_available_balance(),
            position.long.quantity, position.short.quantity]

async def backtest(strategy, **settings):
    # Backtests the strategy over the file in $KLINES; gives the strategy back.
    run = await Runtime.connect(config(os.environ["KLINES"], **settings), strategy)
    await run.start()
    return strategy

from tests.scenarios import Base, report
"""


def run_scenario(fake_bybit, body: str, **env) -> dict:
    return scenarios.run_scenario(PRELUDE, body, {**fake_bybit, **env})


# ---- candles are played once they have closed ----


def test_each_candle_is_played_at_its_close_and_ties_keep_the_configured_order(fake_bybit):
    result = run_scenario(fake_bybit, """
        class Strategy(Base):
            def __init__(self):
                self.seen = []
            async def on_candle_closed(self, trader, candle, candles):
                # What the handler may know: the closes of every candle played so far.
                self.seen.append([candle.interval == Interval.FifteenMinute, candle.start_time.timestamp(),
                                  candle.end_time.timestamp(),
                                  [c.start_time.timestamp() for c in candles[Interval.OneMinute]]])

        async def main():
            out = {}
            for name, intervals in (("long first", [Interval.FifteenMinute, Interval.OneMinute]),
                                    ("short first", [Interval.OneMinute, Interval.FifteenMinute])):
                strategy = Strategy()
                run = await Runtime.connect(config(minutes=30, intervals=intervals), strategy)
                await run.start()
                out[name] = strategy.seen
            report(out)
        asyncio.run(main())
    """)
    minute, quarter = 60, 900
    for name, seen in result.items():
        assert sum(1 for event in seen if event[0]) >= 2 and sum(1 for event in seen if not event[0]) >= 30, name
        closes = [start + (quarter if long else minute) for long, start, _, _ in seen]
        assert closes == sorted(closes), name  # nothing is played before an earlier-closing candle
        last_minute_close = max(start + minute for long, start, _, _ in seen if not long)
        for long, start, _, minute_history in seen:
            if long and start + quarter <= last_minute_close:
                # Every minute inside the quarter has been played, and none after it.
                assert minute_history[-1] + minute <= start + quarter, name
                assert (start + quarter - minute in minute_history) == (name == "short first"), name
    # Candles closing together keep the configured order of their intervals.
    first_quarter = [i for i, event in enumerate(result["long first"]) if event[0]][0]
    assert result["long first"][first_quarter + 1][1] == result["long first"][first_quarter][1] + 900 - 60
    first_quarter = [i for i, event in enumerate(result["short first"]) if event[0]][0]
    assert result["short first"][first_quarter - 1][1] == result["short first"][first_quarter][1] + 900 - 60


# ---- orders no exchange takes ----


BAD_ORDERS = [
    # (call, text after the command's prefix)
    ("order", "OrderParams('x', OrderSide.Buy, 0.0)",
     "Invalid `quantity` 0: an order quantity must be a finite number greater than 0"),
    ("order", "OrderParams('x', OrderSide.Buy, -1.0)",
     "Invalid `quantity` -1: an order quantity must be a finite number greater than 0"),
    ("order", "OrderParams('x', OrderSide.Buy, math.nan)",
     "Invalid `quantity` NaN: an order quantity must be a finite number greater than 0"),
    ("order", "OrderParams('x', OrderSide.Buy, math.inf)",
     "Invalid `quantity` inf: an order quantity must be a finite number greater than 0"),
    ("order", "OrderParams('x', OrderSide.Buy, 0.0004)",
     "Invalid `quantity` 0.0004: it rounds to 0 at the symbol's 3 decimal places"),
    ("order", "OrderParams('x', OrderSide.Sell, 1.0, limit=math.nan)",
     "Invalid `limit` NaN: a price must be a finite number greater than 0"),
    ("order", "OrderParams('x', OrderSide.Buy, 1.0, limit=-5.0)",
     "Invalid `limit` -5: a price must be a finite number greater than 0"),
    ("order", "OrderParams('x', OrderSide.Buy, 1.0, stop=StopParams(math.inf, Direction.Up))",
     "Invalid `stop.trigger_price` inf: a price must be a finite number greater than 0"),
    ("order", "OrderParams('x', OrderSide.Buy, 1.0, market_price=0.0)",
     "Invalid `market_price` 0: a price must be a finite number greater than 0"),
    # A refused entry does not close the held long first.
    ("entry", "OrderParams('short', OrderSide.Sell, -2.0)",
     "Failed entry order short: Invalid `quantity` -2: an order quantity must be a finite number greater than 0"),
    ("exit", "'long', OrderSize(OrderSizeUnit.Base, 0.5), 120.0, -5.0",
     "Invalid `sl` -5: a price must be a finite number greater than 0"),
    ("exit", "'long', OrderSize(OrderSizeUnit.Base, 0.5), math.inf",
     "Invalid `tp` inf: a price must be a finite number greater than 0"),
    ("close", "'long', OrderSize(OrderSizeUnit.Percentage, -0.5)",
     "Invalid `quantity` -0.5: an order quantity must be a finite number greater than 0"),
]
PREFIXES = {"order": "Failed strategy order: ", "entry": "Failed strategy entry: ", "exit": "Failed strategy exit: ",
            "close": "Failed close order: "}


def test_orders_no_exchange_takes_are_refused_and_change_nothing(fake_bybit, candle_file):
    calls = [(method, arguments) for method, arguments, _ in BAD_ORDERS]
    result = run_scenario(fake_bybit, f"""
        CALLS = [(method, eval(f"lambda trader: trader.{{method}}({{arguments}})")) for method, arguments in {calls!r}]
        class Strategy(Base):
            def __init__(self):
                self.out = {{"refusals": [], "unchanged": [], "updates": 0}}
            async def on_order_update(self, trader, update):
                self.out["updates"] += 1
            async def on_candle_closed(self, trader, candle, candles):
                if candle.close == 101.0:
                    await trader.entry(OrderParams("long", OrderSide.Buy, 1.0))
                if candle.close != 103.0:
                    return
                await asyncio.sleep(0.05)  # the entry's updates are delivered
                before, updates = await books(trader), self.out["updates"]
                for method, call in CALLS:
                    try:
                        await call(trader)
                        self.out["refusals"].append(None)
                    except Exception as error:
                        self.out["refusals"].append(str(error))
                    self.out["unchanged"].append(await books(trader) == before)
                await asyncio.sleep(0.05)
                self.out["updates_after"] = self.out["updates"] - updates
            async def on_backtest_complete(self, trader, performance):
                self.out["final"] = await books(trader)

        report(asyncio.run(backtest(Strategy())).out)
    """, KLINES=str(candle_file))
    expected = [PREFIXES[method] + text for method, _, text in BAD_ORDERS]
    assert result["refusals"] == expected
    assert all(result["unchanged"])
    assert result["updates_after"] == 0  # no order update either
    assert result["final"][2:] == [1.0, 0.0]  # the long is still held


def test_a_reduce_only_order_never_opens_or_grows_a_position(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, """
        class Strategy(Base):
            def __init__(self):
                self.out = {}
            async def attempt(self, name, trader, params):
                try:
                    await trader.order(params)
                    self.out[name] = None
                except Exception as error:
                    self.out[name] = str(error)
                self.out[name + " books"] = (await books(trader))[2:]
            async def on_candle_closed(self, trader, candle, candles):
                if candle.close == 101.0:
                    await self.attempt("no position", trader, OrderParams("fresh", OrderSide.Sell, 1.0, reduce=True))
                    await trader.entry(OrderParams("long", OrderSide.Buy, 1.0))
                if candle.close == 102.0:
                    await self.attempt("same side", trader, OrderParams("long", OrderSide.Buy, 1.0, reduce=True))
                    await self.attempt("larger", trader, OrderParams("long", OrderSide.Sell, 3.0, reduce=True))
            async def on_closed_trade(self, trader, trade):
                self.out["closed"] = trade.quantity

        report(asyncio.run(backtest(Strategy())).out)
    """, KLINES=str(candle_file))
    assert result["no position"] == ("Failed strategy order: Reduce-only Sell order of 1 for 'fresh' refused: "
                                     "there is no position under this id to reduce")
    assert result["no position books"] == [0.0, 0.0]
    assert result["same side"] == ("Failed strategy order: Reduce-only Buy order of 1 for 'long' refused: "
                                   "it is on the side of the position and would increase it")
    assert result["same side books"] == [1.0, 0.0]
    # Cut to the open quantity: the long closes and no short opens.
    assert result["larger"] is None
    assert result["larger books"] == [0.0, 0.0]
    assert result["closed"] == 1.0


# ---- stop entries and cancels ----


STOP_ENTRY_RUN = """
    class Strategy(Base):
        def __init__(self):
            self.updates, self.opened, self.out = [], [], {}
        async def on_candle_closed(self, trader, candle, candles):
            if candle.start_time == START:
                await getattr(trader, PLACE)(PARAMS)
        async def on_order_update(self, trader, update):
            self.updates.append([str(update.status).strip('"'), update.filled_size])
        async def on_opened_trade(self, trader, trade):
            self.opened.append([str(trade.side).strip('"'), trade.quantity, trade.entry_price])
        async def on_backtest_complete(self, trader, performance):
            self.out["books"] = await books(trader)

    strategy = asyncio.run(backtest(Strategy(), slippage=1.0))
    report({"updates": strategy.updates, "opened": strategy.opened, **strategy.out})
"""


@pytest.mark.parametrize("place, params, closes, updates, opened", [
    # Rising closes 100, 101, ...: the candle closing at 104 is the first to reach 105.
    ("entry", "OrderParams('s', OrderSide.Buy, 1.0, stop=StopParams(105.0, Direction.Up))",
     [100.0 + i for i in range(MINUTES)], [["created", 0.0], ["filled", 1.0]], ["buy", 1.0, 105 * 1.01]),
    ("order", "OrderParams('s', OrderSide.Buy, 1.0, stop=StopParams(105.0, Direction.Up))",
     [100.0 + i for i in range(MINUTES)], [["created", 0.0], ["filled", 1.0]], ["buy", 1.0, 105 * 1.01]),
    # Falling closes 111, 110, ...: the candle closing at 106 reaches 105.
    ("entry", "OrderParams('s', OrderSide.Sell, 1.0, stop=StopParams(105.0, Direction.Down))",
     [111.0 - i for i in range(MINUTES)], [["created", 0.0], ["filled", 1.0]], ["sell", 1.0, 105 * 0.99]),
    # A stop limit becomes a limit buy at 106 when 105 is reached; the next candle (low 104) fills it at its open.
    ("entry", "OrderParams('s', OrderSide.Buy, 1.0, limit=106.0, stop=StopParams(105.0, Direction.Up))",
     [100.0 + i for i in range(MINUTES)], [["created", 0.0], ["filled", 1.0]], ["buy", 1.0, 104.5]),
], ids=["entry buy above", "order buy above", "entry sell below", "entry stop limit"])
def test_a_stop_entry_enters_when_its_trigger_is_reached(fake_bybit, tmp_path, place, params, closes, updates,
                                                         opened):
    path = tmp_path / "candles.csv"
    path.write_text("\n".join(minute_rows(closes)) + "\n")
    body = f"    PLACE = {place!r}\n    PARAMS = {params}\n" + STOP_ENTRY_RUN
    result = run_scenario(fake_bybit, body, KLINES=str(path))
    assert result["updates"] == updates
    assert len(result["opened"]) == 1
    side, quantity, price = result["opened"][0]
    assert (side, quantity) == (opened[0], opened[1])
    assert price == pytest.approx(opened[2])
    wallet, available, long, short = result["books"]
    assert (long, short) == ((1.0, 0.0) if side == "buy" else (0.0, 1.0))
    # The entry paid its fee and holds its margin.
    assert wallet < 10000.0 and available < wallet


@pytest.mark.parametrize("closes, opens, fill", [
    # The candle closing at 104 (high 105) reaches the trigger: 105 moved by the 1 % slippage.
    ([100.0 + i for i in range(MINUTES)], {}, 105 * 1.01),
    # The fifth candle opens at 108, past the trigger, and closes at 110: its open moved by the slippage.
    ([100.0, 101.0, 102.0, 103.0] + [110.0 + i for i in range(MINUTES - 4)], {4: 108.0}, 108 * 1.01),
], ids=["reached", "gapped"])
def test_a_triggered_stop_entry_holds_the_margin_of_its_fill_price(fake_bybit, tmp_path, closes, opens, fill):
    rows = []
    for i, close in enumerate(closes):
        fields = {"open": opens[i], "low": opens[i] - 1} if i in opens else {}
        rows.append(candle_row(START_MS + i * 60_000, close, **fields))
    path = tmp_path / "candles.csv"
    path.write_text("\n".join(rows) + "\n")
    result = run_scenario(fake_bybit, """
        class Strategy(Base):
            def __init__(self):
                self.out = {}
            async def on_candle_closed(self, trader, candle, candles):
                if candle.start_time == START:
                    await trader.entry(OrderParams("s", OrderSide.Buy, 1.0, stop=StopParams(105.0, Direction.Up)))
                elif "entered" in self.out and "flat" not in self.out:
                    await trader.close("s", OrderSize(OrderSizeUnit.Percentage, 1.0))
                    self.out["flat"] = True
            async def on_opened_trade(self, trader, trade):
                self.out["entered"] = [trade.entry_price] + await books(trader)
            async def on_backtest_complete(self, trader, performance):
                self.out["books"] = await books(trader)

        strategy = asyncio.run(backtest(Strategy(), slippage=1.0))
        report(strategy.out)
    """, KLINES=str(path))
    price, wallet, available, long, short = result["entered"]
    assert price == pytest.approx(fill)
    assert (long, short) == (1.0, 0.0)
    # Leverage 2, fee rate 0.001: the fee and the margin both at the fill price, not at the candle's close.
    assert wallet == pytest.approx(10000.0 - 0.001 * fill, abs=1e-9)
    assert available == pytest.approx(wallet - fill / 2.0, abs=1e-9)
    wallet, available, long, short = result["books"]
    assert (long, short) == (0.0, 0.0)
    assert available == pytest.approx(wallet, abs=1e-9)


def test_a_waiting_stop_entry_can_be_cancelled_or_flipped(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, """
        class Strategy(Base):
            def __init__(self):
                self.out, self.updates = {}, []
            async def on_candle_closed(self, trader, candle, candles):
                if candle.close == 100.0:
                    await trader.entry(OrderParams("a", OrderSide.Buy, 1.0, stop=StopParams(150.0, Direction.Up)))
                    self.out["cancel"] = str((await trader.cancel("a")).client_order_id != "")
                    await trader.entry(OrderParams("b", OrderSide.Buy, 1.0, stop=StopParams(150.0, Direction.Up)))
                    # The opposite side replaces the waiting stop: nothing to close.
                    await trader.entry(OrderParams("c", OrderSide.Sell, 1.0))
                    self.out["books"] = (await books(trader))[2:]
            async def on_order_update(self, trader, update):
                self.updates.append(str(update.status).strip('"'))

        strategy = asyncio.run(backtest(Strategy()))
        report({**strategy.out, "updates": strategy.updates})
    """, KLINES=str(candle_file))
    assert result["cancel"] == "True"
    assert result["updates"] == ["cancelled", "cancelled", "created", "filled"]
    assert result["books"] == [0.0, 1.0]


@pytest.mark.parametrize("kind, params", [
    ("limit", "OrderParams('e', OrderSide.Buy, 25.0, limit=200.0)"),
    ("market", "OrderParams('e', OrderSide.Buy, 25.0)"),
])
@pytest.mark.parametrize("how", ["cancel", "close"])
def test_the_cancel_of_a_partly_filled_entry_tells_what_filled(fake_bybit, tmp_path, kind, params, how):
    # Ten traded per candle: an order of 25 fills 10 at a time.
    path = tmp_path / "candles.csv"
    path.write_text("\n".join(candle_row(START_MS + i * 60_000, 100.0 + i, volume=10.0) for i in range(MINUTES))
                    + "\n")
    result = run_scenario(fake_bybit, f"        PARAMS = {params}\n        HOW = {how!r}\n" + """
        class Strategy(Base):
            def __init__(self):
                self.out, self.updates, self.n = {}, [], 0
            async def on_candle_closed(self, trader, candle, candles):
                self.n += 1
                if self.n == 1:
                    await trader.entry(PARAMS)
                if self.n == 2:
                    position = await trader.position()
                    self.out["held"] = position.long.quantity
                    if HOW == "cancel":
                        await trader.cancel("e")
                    else:
                        await trader.close("e", OrderSize(OrderSizeUnit.Base, position.long.quantity))
                    self.out["books"] = (await books(trader))[2:]
            async def on_order_update(self, trader, update):
                self.updates.append([str(update.status).strip('"'), update.size, update.filled_size,
                                     update.remain_size, update.price])

        strategy = asyncio.run(backtest(Strategy()))
        report({**strategy.out, "updates": strategy.updates})
    """, KLINES=str(path))
    held = result["held"]
    assert 0.0 < held < 25.0
    ended = [u for u in result["updates"] if u[0] in ("cancelled", "partially_filled_cancelled")]
    assert len(ended) == 1
    status, size, filled, remain, price = ended[0]
    assert (status, size, filled, remain) == ("partially_filled_cancelled", 25.0, held, 25.0 - held)
    created = next(u for u in result["updates"] if u[0] == "created")
    assert price == created[4] and price > 0.0
    # The books keep what filled; a close then sells it, at most ten a candle.
    assert result["books"] == ([held, 0.0] if how == "cancel" else [held - min(held, 10.0), 0.0])


# ---- books that stay balanced ----


def test_a_flat_position_leaves_the_available_balance_equal_to_the_wallet(fake_bybit, tmp_path):
    # Every other candle opens 3 below the previous close: a resting limit buy
    # fills at that open, a better price than its limit.
    closes = [100.0 + (i % 5) * 2 for i in range(MINUTES)]
    rows = []
    for i, close in enumerate(closes):
        opening = closes[i - 1] - 3 if i % 2 else close - 0.5
        rows.append(candle_row(START_MS + i * 60_000, close, open=opening, low=min(opening, close) - 1,
                               high=max(opening, close) + 1))
    path = tmp_path / "swings.csv"
    path.write_text("\n".join(rows) + "\n")
    result = run_scenario(fake_bybit, """
        class Strategy(Base):
            def __init__(self):
                self.flat = []
                self.n = 0
            async def on_candle_closed(self, trader, candle, candles):
                self.n += 1
                if self.n % 2:
                    # Market in at one candle, out at the next: slippage moves both fills.
                    if self.n < 6:
                        await trader.order(OrderParams(f"m{self.n}", OrderSide.Buy, 1.5))
                    else:
                        await trader.order(OrderParams(f"l{self.n}", OrderSide.Buy, 1.5, limit=candle.close - 1))
                else:
                    for name in [f"m{self.n - 1}", f"l{self.n - 1}"]:
                        try:
                            await trader.close(name, OrderSize(OrderSizeUnit.Percentage, 1.0))
                        except Exception:
                            pass
                    wallet, available, long, short = await books(trader)
                    if long == 0 and short == 0:
                        self.flat.append([wallet, available])
            async def on_backtest_complete(self, trader, performance):
                self.final = await books(trader) + [performance.final_balance, len(performance.closed_trades)]

        strategy = asyncio.run(backtest(Strategy(), slippage=0.5))
        report({"flat": strategy.flat, "final": strategy.final})
    """, KLINES=str(path))
    assert len(result["flat"]) >= 4
    for wallet, available in result["flat"]:
        assert available == pytest.approx(wallet, abs=1e-9)
    wallet, available, long, short, final_balance, trades = result["final"]
    assert (long, short) == (0.0, 0.0) and trades >= 5
    assert available == pytest.approx(wallet, abs=1e-9)
    assert wallet != 10000.0 and final_balance == pytest.approx(wallet)


# ---- handlers that cannot be called ----


def test_a_handler_that_cannot_be_called_at_run_time_ends_the_run_with_its_own_text(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, """
        class Strategy(Base):
            def __init__(self):
                self.candles = 0
            async def on_init(self, trader):
                # Passed connect's checks; swapped for one the run cannot call.
                async def on_candle_closed(trader, candle):
                    self.candles += 1
                self.on_candle_closed = on_candle_closed

        async def main():
            strategy = Strategy()
            run = await Runtime.connect(config(os.environ["KLINES"]), strategy)
            try:
                await run.start()
                report({"error": None})
            except Exception as error:
                report({"error": str(error), "candles": strategy.candles})
        asyncio.run(main())
    """, KLINES=str(candle_file))
    assert result["error"] == ("An error occurred while executing the runtime: TypeError: "
                               "Strategy.on_init.<locals>.on_candle_closed() takes 2 positional arguments but 3 were "
                               "given")
    assert result["candles"] == 0


# ---- candle files ----


def bad_file_rows():
    good = minute_rows(100.0 + i for i in range(MINUTES))
    cases = []
    for name, line, row, reason in [
        ("high below low", 3, candle_row(START_MS + 2 * 60_000, 102.0, high=101.0, low=103.0),
         "the high 101 is below the low 103"),
        ("close outside the range", 4, candle_row(START_MS + 3 * 60_000, 103.0, open=101.5, high=102.0, low=101.0),
         "the close price 103 lies outside the low-high range [101, 102]"),
        ("price of zero", 5, candle_row(START_MS + 4 * 60_000, 104.0, open=0.0),
         "the open price 0 is not a finite number greater than 0"),
        ("price that is not finite", 6, candle_row(START_MS + 5 * 60_000, 105.0, high="inf"),
         "the high price inf is not a finite number greater than 0"),
        ("negative volume", 7, candle_row(START_MS + 6 * 60_000, 106.0, volume=-2.5),
         "the volume -2.5 is not a finite number of 0 or more"),
        ("number that does not read", 8, candle_row(START_MS + 7 * 60_000, 107.0, low="1O6"),
         'column 3 (low) "1O6": invalid float literal'),
    ]:
        rows = list(good)
        rows[line - 1] = row
        cases.append((name, "\n".join(rows) + "\n", f"line {line}: {reason}"))
    return cases


BAD_FILES = bad_file_rows()


def test_a_candle_file_with_a_row_no_market_prints_is_refused_with_file_line_and_reason(fake_bybit, tmp_path):
    paths = []
    for i, (_, text, _) in enumerate(BAD_FILES):
        path = tmp_path / f"bad{i}.csv"
        path.write_text(text)
        paths.append(str(path))
    result = run_scenario(fake_bybit, f"""
        async def main():
            errors = []
            for path in {paths!r}:
                run = await Runtime.connect(config(path), Base())
                try:
                    await run.start()
                    errors.append(None)
                except Exception as error:
                    errors.append(str(error))
            report(errors)
        asyncio.run(main())
    """)
    for (name, _, reason), path, error in zip(BAD_FILES, paths, result):
        assert error == (f"An error occurred while executing the runtime: Failed to fetch historical candles: "
                         f"{path}, {reason}"), name


def test_duplicates_rows_out_of_order_and_gaps_are_played_with_one_warning_per_file(fake_bybit, tmp_path):
    minute = 60_000
    opens = [0, 1, 2, 2, 5, 4, 6, 7, 8, 9, 10, 11]  # a duplicate, a gap of 1, one row out of order
    path = tmp_path / "irregular.csv"
    path.write_text("\n".join(candle_row(START_MS + i * minute, 100.0 + i) for i in opens) + "\n")
    result = run_scenario(fake_bybit, """
        warnings = []
        class Keep(logging.Handler):
            def emit(self, record):
                if record.levelno == logging.WARNING and record.name.startswith("zorvane.datahub"):
                    warnings.append(record.getMessage())
        logging.getLogger().addHandler(Keep())

        class Strategy(Base):
            def __init__(self):
                self.opens = []
            async def on_candle_closed(self, trader, candle, candles):
                self.opens.append(int(candle.close - 100))

        strategy = asyncio.run(backtest(Strategy()))
        report({"opens": strategy.opens, "warnings": warnings})
    """, KLINES=str(path))
    assert result["opens"] == sorted(opens)
    assert result["warnings"] == [
        f"{path}: 1 duplicate open times, 1 rows out of order, 1 gaps (1 missing 1m candles) among 12 rows; the "
        "backtest plays every row in time order, a duplicate as often as it is written, and nothing in a gap"]
