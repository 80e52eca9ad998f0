"""A LiveTestnet run on Gate.io's USDT-settled futures, end to end against
the fake Gate.io (REST and the account's futures stream over TLS on
loopback): an entry placed, seen created and filled, and what the run does
when its stream is down while an order fills. Each scenario runs in a fresh
interpreter that serves the fakes on its own event loop and steers them
while the run goes on."""

from tests import scenarios

# A LiveTestnet run trades on the testnet hosts and reads its pair's rules
# from the mainnet REST host, whatever its mode.
GATEIO_HOSTS = ("api-testnet.gateapi.io", "ws-testnet.gate.com", "fx-api.gateio.ws")

PRELUDE = scenarios.LIVE_PRELUDE + """
from tests.fakes.gateio import FakeGateIo

HOSTS = HOSTS_VALUE
FUTURES = "/v4/ws/futures/usdt"

async def live_run(strategy):
    # The run's history comes from Bybit.
    gateio, tardis, management = await start_live_fakes(FakeGateIo(), "gate_io_linear", hosts_environment(HOSTS),
                                                        history=(FakeBybit(), bybit_environment))
    config = live_config(RuntimeMode.LiveTestnet, Exchange.GateIoLinear)
    return gateio, await start_live_run(strategy, config, tardis)

def order_sessions(gateio):
    return [s for s in sessions_on(gateio, FUTURES) if any(t.startswith("futures.orders.") for t in s["topics"])]

""".replace("HOSTS_VALUE", repr(GATEIO_HOSTS))


def run_scenario(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE, body, scenarios.OWN_FAKES)


def test_an_entry_is_placed_seen_created_and_filled():
    result = run_scenario("""
        async def main():
            strategy = Trading()
            gateio, running = await live_run(strategy)
            trader = strategy.trader
            entry = await strategy.resting_entry()
            resting = gateio.venue.command({"cmd": "account_state"})["orders"]
            filled = gateio.venue.command({"cmd": "fill_order", "text": entry.client_order_id})
            await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9)
            held = (await trader.position()).long.quantity
            state = gateio.venue.command({"cmd": "account_state"})
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "pushed": filled["pushed"], "held": held,
                    "statuses": strategy.statuses(entry.client_order_id), "opened": strategy.opened,
                    "resting": [(o["contract"], o["size"], o["price"], o["tif"]) for o in resting],
                    "positions": state["positions"]})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    # 0.01 BTC is 100 contracts of 0.0001 BTC.
    assert result["resting"] == [["BTC_USDT", 100, "29900", "gtc"]]
    assert result["pushed"] == 1
    assert result["statuses"] == ["created", "filled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.01, "price": 29900.0}]
    assert result["held"] == 0.01 and result["positions"] == {"BTC_USDT": 100}


def test_a_fill_during_a_stream_outage_is_fetched_again_and_booked_once():
    result = run_scenario("""
        async def main():
            strategy = Trading()
            gateio, running = await live_run(strategy)
            trader = strategy.trader
            entry = await strategy.resting_entry()
            # The order fills while nobody can tell the engine.
            filled = await strategy.fill_while_stream_down(gateio, FUTURES, lambda: order_sessions(gateio),
                                                           {"text": entry.client_order_id})
            held = (await trader.position()).long.quantity
            # The position the engine missed can be closed.
            await strategy.close_entry()
            after = (await trader.position()).long.quantity
            state = gateio.venue.command({"cmd": "account_state"})
            asked = [(r.method, r.path, r.query) for r in gateio.requests
                     if r.method == "GET" and r.path.startswith("/api/v4/futures/usdt/orders")]
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "pushed": filled["pushed"], "held": held, "after": after,
                    "statuses": strategy.statuses(entry.client_order_id), "opened": strategy.opened,
                    "closed": strategy.closed, "positions": state["positions"], "open": state["orders"],
                    "asked": asked, "cid": entry.client_order_id})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["pushed"] == 0  # nobody heard of the fill
    assert result["statuses"] == ["created", "filled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.01, "price": 29900.0}]
    assert result["held"] == 0.01
    # Closed by a market order, filled at the mark price.
    assert result["closed"] == [{"id": "e1", "quantity": 0.01, "entry": 29900.0, "exit": 30000.0}]
    assert result["after"] == 0.0 and result["positions"] == {} and result["open"] == []
    # Asked once, after the reconnection, by the client text the engine holds.
    assert result["asked"] == [["GET", f"/api/v4/futures/usdt/orders/{result['cid']}", ""]]
