"""The copy-trade server of Live runs, end to end: the run serves its follower
API over real HTTP on loopback; tokens are signed in the test with RSA keys it
generates; followers get their secrets from the fake management service and
trade on the fake Bybit under their own API key, while the leader's run
trades under its own. Each scenario runs in a fresh interpreter."""

import json

import pytest

from tests import scenarios

PRELUDE = """
import asyncio, base64, datetime, hashlib, hmac, json, logging, os, signal, socket, tempfile, time
from pathlib import Path
import aiohttp
from tests.ports import unused_port
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from zorvane.models import *
from zorvane.runtime import Runtime
from offline_exchange import bybit_environment
from tests.fakes import bybit as bybit_module
from tests.fakes.bybit import FakeBybit
from tests.fakes.harness import FakeServer
from tests.fakes.management import FakeManagement, exchange_secret
from tests.fakes.tardis_machine import FakeTardisMachine
from tests.scenarios import Base, bar_in_progress, report, wait_for

UTC = datetime.timezone.utc
ORDERS = "/v5/order/create"
LOGS = []

class Keep(logging.Handler):
    def emit(self, record):
        LOGS.append(record.getMessage())

logging.getLogger().addHandler(Keep())
logging.getLogger().setLevel(logging.DEBUG)

def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()

def new_key():
    return rsa.generate_private_key(public_exponent=65537, key_size=2048)

def public_pem(key):
    return key.public_key().public_bytes(serialization.Encoding.PEM,
                                         serialization.PublicFormat.SubjectPublicKeyInfo).decode()

def sign(key, claims, alg="RS256", secret=None):
    header = b64(json.dumps({"alg": alg, "typ": "JWT"}).encode())
    payload = b64(json.dumps(claims).encode())
    signing = f"{header}.{payload}".encode()
    if alg == "RS256":
        signature = key.sign(signing, padding.PKCS1v15(), hashes.SHA256())
    else:
        signature = hmac.new(secret, signing, hashlib.sha256).digest()
    return f"{header}.{payload}.{b64(signature)}"

DROP = object()

def claims(sub="auth0|1", email="one@example.com", **changes):
    now = int(time.time())
    out = {"iss": "https://tenant.example.com/", "aud": ["https://copy.example.com", "https://tenant.example.com/userinfo"],
           "sub": sub, "email": email, "azp": "client-1", "exp": now + 600, "iat": now,
           "scope": "openid profile email"}
    out.update(changes)
    return {k: v for k, v in out.items() if v is not DROP}

KEY = new_key()
PORT = unused_port()
BASE = f"http://127.0.0.1:{PORT}"

async def call(method, path, token=None, body=None, raw=None, headers=None):
    sent = dict(headers or {})
    if token is not None:
        sent["Authorization"] = f"Bearer {token}"
    async with aiohttp.ClientSession() as session:
        async with session.request(method, BASE + path, json=body if raw is None else None, data=raw,
                                   headers=sent) as reply:
            return reply.status, reply.headers.get("Content-Type"), await reply.text()

async def start_fakes(accounts):
    bybit = FakeServer(FakeBybit())
    port = await bybit.start()
    bybit.venue.accounts.update(accounts)
    tardis = FakeTardisMachine()
    await tardis.start()
    bundle = Path(tempfile.mkdtemp()) / "ca.pem"
    bundle.write_bytes(bybit.ca.cert_pem.bytes() + tardis.ca.cert_pem.bytes())
    os.environ.update(bybit_environment(port, bundle))
    os.environ["TARDIS_MACHINE_WS_URL"] = tardis.base_url
    management = FakeManagement()
    management.store("leader-token", exchange_secret("s", "bybit_linear", "mainnet", "test-key", "test-secret"))
    management.start()
    os.environ["MANAGEMENT_API_URL"] = management.url
    os.environ["ZORVANE_COPY_TRADE_ADDRESS"] = f"127.0.0.1:{PORT}"
    os.environ["AUTH0_PUBLIC_KEY"] = public_pem(KEY)
    os.environ["AUTH0_DOMAIN"] = "tenant.example.com"
    return bybit, tardis, management

def config():
    return RuntimeConfig(RuntimeMode.Live, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BybitLinear,
                         [Interval.OneMinute], 0.00055, 1.0, 1000.0, OrderSize(OrderSizeUnit.Base, 0.01),
                         candle_length=5, secret_id="s", access_token="leader-token")

class Leader(Base):
    def __init__(self):
        self.trader = None
        self.candles = 0
        self.copies = []
    async def on_init(self, trader):
        self.trader = trader
    async def on_candle_closed(self, trader, candle, candles):
        self.candles += 1
    async def on_copy_trade_update(self, trader, update):
        self.copies.append(update)

async def live_run(strategy, accounts=None, wait_serving=True):
    bybit, tardis, management = await start_fakes(accounts or {})
    run = await Runtime.connect(config(), strategy)
    running = asyncio.ensure_future(run.start())
    if not wait_serving:
        return bybit, tardis, management, running
    async def serving():
        try:
            return (await call("GET", "/ping"))[0] == 200
        except aiohttp.ClientError:
            return False
    for _ in range(500):
        if running.done() or await serving():
            break
        await asyncio.sleep(0.02)
    return bybit, tardis, management, running

async def first_bar(tardis, strategy, close=30000.0):
    await tardis.wait_open(timeout=20)
    await tardis.send_bars([bar_in_progress(close)])
    await wait_for(lambda: strategy.candles > 0)

def parameters(exchange="bybit_linear", stop_loss=1000.0, inverse=False, capital=1000.0, **changes):
    out = {"exchange": exchange, "symbol": {"base": "BTC", "quote": "USDT"}, "comission": 0.00055, "leverage": 1,
           "initialCapital": capital, "copyStopLoss": stop_loss, "inverse": inverse}
    out.update(changes)
    return out

def create_body(secret="fs", copy_trade="ct-1", **params):
    return {"secretId": secret, "copyTradeId": copy_trade, "parameters": parameters(**params)}

def orders_of(bybit, key):
    return [json.loads(r.body) for r in bybit.requests
            if r.path == ORDERS and r.headers.get("X-BAPI-API-KEY") == key]

def private_sessions(bybit, key):
    return [s for s in bybit.venue.streams.sessions if s.path == "/v5/private" and s.api_key == key]

async def interrupt(running):
    os.kill(os.getpid(), signal.SIGINT)
    return await asyncio.wait_for(running, 10)
"""


def run_scenario(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE, body, {"TARDIS_MACHINE_WS_URL": None, "MANAGEMENT_API_URL": None,
                                                  "ZORVANE_HOST_OVERRIDES": None, "AUTH0_AUDIENCE": None,
                                                  "AUTH0_PUBLIC_KEY": None, "AUTH0_DOMAIN": None,
                                                  "ZORVANE_COPY_TRADE_ADDRESS": None})


def error(status, message):
    """An error answer as the server sends it."""
    return [status, "application/json; charset=utf-8", json.dumps({"message": message}, separators=(",", ":"))]


def test_the_server_routes_and_its_openapi_document():
    result = run_scenario("""
        async def main():
            strategy = Leader()
            bybit, tardis, management, running = await live_run(strategy)
            out = {}
            for method in ("GET", "POST", "PUT"):
                out["ping " + method] = await call(method, "/ping")
            out["head ping"] = await call("HEAD", "/ping")
            out["refused methods"] = {f"{method} {path}": await call(method, path) for method, path in (
                ("TRACE", "/ping"), ("DELETE", "/specs"), ("HEAD", "/docs"), ("POST", "/license"), ("PUT", "/docs"))}
            status, kind, text = await call("GET", "/specs")
            out["specs"] = [status, kind]
            out["document"] = json.loads(text)
            out["docs"] = await call("GET", "/docs")
            out["license"] = await call("GET", "/license")
            out["root"] = await call("GET", "/")
            out["unknown"] = (await call("GET", "/nothing/here"))[0]
            out["get followers"] = (await call("GET", "/followers"))[0]
            # A token in the query string stays out of the log.
            out["with query"] = (await call("GET", "/ping?access_token=query-secret-token"))[0]
            outcome = await interrupt(running)
            out["outcome"] = repr(outcome)
            out["port"] = PORT
            out["audience warning"] = [m for m in LOGS if "AUTH0_AUDIENCE is not set" in m]
            out["query leaked"] = [m for m in LOGS if "query-secret-token" in m]
            out["ping lines"] = [m for m in LOGS if m.startswith("GET /ping -> 200")]
            report(out)
        asyncio.run(main())
    """)
    from openapi_spec_validator import validate

    for method in ("GET", "POST", "PUT"):
        assert result["ping " + method] == [200, "text/plain; charset=utf-8", "PONG"]
    assert result["head ping"] == [200, "text/plain; charset=utf-8", ""]
    for name, (status, kind, text) in result["refused methods"].items():
        assert (status, kind) == (405, "application/json; charset=utf-8"), name
        # A HEAD answer has no body.
        assert text == "" if name.startswith("HEAD") else json.loads(text)["message"].startswith(
            "Method Not Allowed: "), name
    assert result["specs"] == [200, "application/json; charset=utf-8"]
    document = result["document"]
    validate(document)  # a valid OpenAPI 3.0 document
    assert document["openapi"] == "3.0.0"
    assert document["info"] == {"title": "Zorvane Runtime Server", "version": "0.0.1",
                                "license": {"name": "Proprietary", "url": f"http://127.0.0.1:{result['port']}/license"}}
    post = document["paths"]["/followers"]["post"]
    assert post["operationId"] == "create-follower" and post["security"] == [{"BearerAuth": []}]
    assert sorted(post["responses"]) == ["200", "400", "401", "404", "409", "413", "415", "431", "500"]
    delete = document["paths"]["/followers"]["delete"]["responses"]
    assert sorted(delete) == ["200", "401", "404", "413", "431"]
    # Every error is documented as the JSON error record.
    for responses in (post["responses"], delete):
        for status, answer in responses.items():
            if status != "200":
                assert answer["content"] == {"application/json; charset=utf-8": {
                    "schema": {"$ref": "#/components/schemas/ErrorResponse"}}}, status
    schemas = document["components"]["schemas"]
    assert schemas["Params"]["required"] == ["exchange", "symbol", "comission", "leverage", "initialCapital",
                                             "copyStopLoss", "inverse"]
    assert len(schemas["Exchange"]["enum"]) == 23 and "binance_spot_margin" not in schemas["Exchange"]["enum"]
    assert document["components"]["securitySchemes"]["BearerAuth"] == {
        "type": "http", "scheme": "bearer", "bearerFormat": "Bearer <access_token>"}
    status, kind, page = result["docs"]
    assert (status, kind) == (200, "text/html; charset=utf-8")
    assert "create-follower" in page and "Zorvane Runtime Server" in page
    assert result["license"][0] == 200 and "proprietary" in result["license"][2].lower()
    assert result["root"] == [404, "application/json; charset=utf-8", '{"message":"Not Found"}']
    assert (result["unknown"], result["get followers"]) == (404, 405)
    assert result["outcome"] == "None"
    assert len(result["audience warning"]) == 1
    assert result["with query"] == 200 and result["query leaked"] == []
    assert result["ping lines"]


def test_tokens_are_verified_and_every_refusal_answers_401_without_logging_the_token():
    result = run_scenario("""
        async def main():
            strategy = Leader()
            bybit, tardis, management, running = await live_run(strategy)
            other = new_key()
            pem = public_pem(KEY).encode()
            now = int(time.time())
            cases = {
                "valid": sign(KEY, claims()),
                "leeway 30 s": sign(KEY, claims(exp=now - 30)),
                "nbf 30 s ahead": sign(KEY, claims(nbf=now + 30)),
                "nbf past": sign(KEY, claims(nbf=now - 5)),
                "iat 30 s ahead": sign(KEY, claims(iat=now + 30)),
                "aud as one text": sign(KEY, claims(aud="https://copy.example.com")),
                "openid as the only word": sign(KEY, claims(scope="openid")),
                "no permissions": sign(KEY, claims(permissions=DROP)),
                "nbf an hour ahead": sign(KEY, claims(nbf=now + 3600)),
                "iat an hour ahead": sign(KEY, claims(iat=now + 3600)),
                "iat 74 years ahead": sign(KEY, claims(iat=now + 74 * 365 * 86400)),
                "nbf as text": sign(KEY, claims(nbf="soon")),
                "openid inside a word": sign(KEY, claims(scope="profile openidx")),
                "openid after a word": sign(KEY, claims(scope="notopenid")),
                "signature of another payload": sign(KEY, claims(sub="auth0|9")).rsplit(".", 1)[0] + "." +
                                                sign(KEY, claims()).rsplit(".", 1)[1],
                "expired 61 s": sign(KEY, claims(exp=now - 61)),
                "no exp": sign(KEY, claims(exp=DROP)),
                "another key": sign(other, claims()),
                "HS256 keyed with the public key": sign(None, claims(), alg="HS256", secret=pem),
                "wrong issuer": sign(KEY, claims(iss="https://evil.example.com/")),
                "issuer containing the domain": sign(KEY, claims(iss="https://tenant.example.com.evil.io/")),
                "no email": sign(KEY, claims(email=DROP)),
                "no azp": sign(KEY, claims(azp=DROP)),
                "aud as a number": sign(KEY, claims(aud=5)),
                "no openid": sign(KEY, claims(scope="profile email")),
                "garbage": "not.a.token",
                "unsigned (alg none)": b64(b'{"alg":"none","typ":"JWT"}') + "." + b64(json.dumps(claims()).encode())
                                       + ".",
            }
            out = {}
            for name, token in cases.items():
                out[name] = await call("DELETE", "/followers", token)
            out["no header"] = await call("DELETE", "/followers")
            out["basic scheme"] = await call("DELETE", "/followers", headers={"Authorization": "Basic dXNlcjpwdw=="})
            out["post without token, broken body"] = (await call("POST", "/followers", raw=b"{", headers={
                "Content-Type": "application/json"}))[0]
            # The full issuer URL as the setting, and an audience required.
            os.environ["AUTH0_DOMAIN"] = "https://tenant.example.com/"
            out["full issuer setting"] = (await call("DELETE", "/followers", cases["valid"]))[0]
            os.environ["AUTH0_AUDIENCE"] = "https://copy.example.com"
            out["audience listed"] = (await call("DELETE", "/followers", cases["valid"]))[0]
            out["audience missing"] = (await call("DELETE", "/followers",
                                                  sign(KEY, claims(aud="https://other.example.com"))))[0]
            del os.environ["AUTH0_PUBLIC_KEY"]
            out["no key setting"] = (await call("DELETE", "/followers", cases["valid"]))[0]
            await interrupt(running)
            out["leaked"] = [m for m in LOGS for t in cases.values() if t in m]
            out["decode lines"] = len([m for m in LOGS if m.startswith("Failed to decode token: ")])
            out["issuer lines"] = [m for m in LOGS if m.startswith("Token issuer (")]
            out["key missing"] = [m for m in LOGS if "'AUTH0_PUBLIC_KEY' environment variable is not present" in m]
            report(out)
        asyncio.run(main())
    """)
    missing = error(404, "Failed to find follower with user_id auth0|1 and email one@example.com")
    for name in ("valid", "leeway 30 s", "nbf 30 s ahead", "nbf past", "iat 30 s ahead", "aud as one text",
                 "openid as the only word", "no permissions"):
        assert result[name] == missing, name
    for name in ("expired 61 s", "no exp", "another key", "HS256 keyed with the public key", "wrong issuer",
                 "issuer containing the domain", "no email", "no azp", "aud as a number", "no openid", "garbage",
                 "unsigned (alg none)", "no header", "basic scheme", "nbf an hour ahead", "iat an hour ahead",
                 "iat 74 years ahead", "nbf as text", "openid inside a word", "openid after a word",
                 "signature of another payload"):
        assert result[name] == error(401, "authorization error"), name
    assert result["post without token, broken body"] == 401
    assert result["full issuer setting"] == 404
    assert (result["audience listed"], result["audience missing"]) == (404, 401)
    assert result["no key setting"] == 401 and result["key missing"]
    assert result["leaked"] == []
    assert result["decode lines"] == 14
    assert any("https://evil.example.com/" in line for line in result["issuer lines"])


def test_followers_are_created_refused_and_removed():
    result = run_scenario("""
        async def main():
            strategy = Leader()
            accounts = {"follower-key": "follower-secret", "second-key": "second-secret"}
            bybit, tardis, management, running = await live_run(strategy, accounts)
            one = sign(KEY, claims())
            one_again = sign(KEY, claims(iat=int(time.time()) - 5))
            two = sign(KEY, claims(sub="auth0|2", email="two@example.com"))
            # The service knows its users by their access token.
            management.store(one, exchange_secret("fs", "bybit_linear", "mainnet", "follower-key", "follower-secret"),
                             exchange_secret("testnet-s", "bybit_linear", "testnet", "follower-key", "follower-secret"),
                             exchange_secret("inverse-s", "bybit_inverse", "mainnet", "follower-key",
                                             "follower-secret"))
            management.store(two, exchange_secret("fs", "bybit_linear", "mainnet", "second-key", "second-secret"))
            # A token the management service does not know.
            stranger = sign(KEY, claims(sub="auth0|3", email="three@example.com"))
            out = {}
            json_type = {"Content-Type": "application/json"}
            out["not json"] = (await call("POST", "/followers", one, raw=b"{}"))[0]
            out["too large"] = (await call("POST", "/followers", one, raw=b" " * (70 * 1024), headers=json_type))[0]
            bad = {
                "commission spelled right": {**create_body(), "parameters": {
                    **{k: v for k, v in parameters().items() if k != "comission"}, "commission": 0.1}},
                "leverage as text": create_body(leverage="10"),
                "spot margin exchange": create_body(exchange="binance_spot_margin"),
                "upper-case exchange": create_body(exchange="BYBIT_LINEAR"),
                "no secret id": {k: v for k, v in create_body().items() if k != "secretId"},
            }
            for name, body in bad.items():
                out[name] = (await call("POST", "/followers", one, body=body))[0]
            out["unknown secret"] = await call("POST", "/followers", one, body=create_body(secret="FS"))
            out["testnet secret"] = await call("POST", "/followers", one, body=create_body(secret="testnet-s"))
            out["other market"] = await call("POST", "/followers", one, body=create_body(secret="inverse-s"))
            out["unknown token"] = await call("POST", "/followers", stranger, body=create_body())
            out["too little balance"] = await call("POST", "/followers", one, body=create_body(capital=9600.0))
            saved = os.environ.pop("MANAGEMENT_API_URL")
            out["no management"] = await call("POST", "/followers", one, body=create_body())
            os.environ["MANAGEMENT_API_URL"] = saved
            out["create"] = await call("POST", "/followers", one, body=create_body(extra="ignored"))
            out["duplicate"] = await call("POST", "/followers", one_again, body=create_body(copy_trade="ct-9"))
            # Two creations of one user at once: one wins, the other is refused.
            both = await asyncio.gather(call("POST", "/followers", two, body=create_body(copy_trade="ct-2")),
                                        call("POST", "/followers", two, body=create_body(copy_trade="ct-3")))
            out["concurrent"] = sorted(status for status, _, _ in both)
            await wait_for(lambda: len(private_sessions(bybit, "follower-key")) == 1)
            out["delete"] = await call("DELETE", "/followers", one_again)
            out["delete again"] = await call("DELETE", "/followers", one)
            # The removed follower's order stream closes; the other's stays.
            await wait_for(lambda: not private_sessions(bybit, "follower-key"))
            out["second's streams"] = len(private_sessions(bybit, "second-key"))
            await interrupt(running)
            out["leaked"] = [m for m in LOGS for t in (one, two, one_again) if t in m]
            report(out)
        asyncio.run(main())
    """)
    assert result["not json"] == 415
    assert result["too large"] == 413
    for name in ("commission spelled right", "leverage as text", "spot margin exchange", "upper-case exchange",
                 "no secret id"):
        assert result[name] == 400, name

    assert result["unknown secret"] == error(404, "Secret with id FS not found for user one@example.com")
    assert result["testnet secret"] == error(400, "Secret with id testnet-s is not a mainnet API secret")
    assert result["other market"] == error(
        400, "Secret with id inverse-s is for bybit_inverse but the follower asks for bybit_linear")
    assert result["unknown token"][0] == 404
    assert json.loads(result["unknown token"][2])["message"].startswith("Failed to get secrets for user three@example.com: ")
    assert result["too little balance"] == error(
        404, "Failed to create a trader: Insufficient balance: specified initial capital of 9600 but only has 9500 "
             "on bybit_linear")
    assert result["no management"] == error(500, "'MANAGEMENT_API_URL' environment variable must be defined")
    assert result["create"] == [200, "text/plain; charset=utf-8",
                                "Follower with user id auth0|1 and email one@example.com was successfully created."]
    assert result["duplicate"] == error(400, "A follower with id auth0|1 and email one@example.com already exist")
    assert result["concurrent"] == [200, 400]
    assert result["delete"] == [200, "text/plain; charset=utf-8",
                                "Follower with user_id auth0|1 and email one@example.com was removed"]
    assert result["delete again"] == error(404, "Failed to find follower with user_id auth0|1 and email one@example.com")
    assert result["second's streams"] == 1
    assert result["leaked"] == []


def test_a_follower_replays_the_leaders_orders_and_its_trades_reach_on_copy_trade_update():
    result = run_scenario("""
        class Refusing(Leader):
            # The first event fails in the handler: logged, and the run goes on.
            async def on_copy_trade_update(self, trader, update):
                self.copies.append(update)
                if len(self.copies) == 1:
                    raise ValueError("the first follower event is refused")
        async def main():
            strategy = Refusing()
            accounts = {"follower-key": "follower-secret", "inverse-key": "inverse-secret"}
            bybit, tardis, management, running = await live_run(strategy, accounts)
            plain = sign(KEY, claims())
            inverse = sign(KEY, claims(sub="auth0|2", email="two@example.com"))
            management.store(plain, exchange_secret("fs", "bybit_linear", "mainnet", "follower-key", "follower-secret"))
            management.store(inverse, exchange_secret("is", "bybit_linear", "mainnet", "inverse-key", "inverse-secret"))
            out = {}
            out["plain"] = (await call("POST", "/followers", plain, body=create_body()))[0]
            out["inverse"] = (await call("POST", "/followers", inverse, body=create_body(secret="is", copy_trade="ct-i",
                                                                                       inverse=True)))[0]
            await first_bar(tardis, strategy)
            await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: len([u for u in strategy.copies if u.copy_trade_id == "ct-1"
                                        and u.opened_trade_update is not None]) >= 1)
            await strategy.trader.order(OrderParams("l1", OrderSide.Buy, 0.01, limit=29000.0))
            await strategy.trader.order(OrderParams("s1", OrderSide.Sell, 0.01, stop=StopParams(31000.0, Direction.Up)))
            await wait_for(lambda: len(orders_of(bybit, "follower-key")) >= 3 and len(orders_of(bybit, "inverse-key")) >= 3)
            # A take-profit for the leader's long: the inverse follower, short,
            # gets it as its stop-loss.
            await strategy.trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), tp=32000.0)
            await wait_for(lambda: len(orders_of(bybit, "follower-key")) >= 4 and len(orders_of(bybit, "inverse-key")) >= 4)
            await strategy.trader.cancel("l1")
            await wait_for(lambda: any(r.path == "/v5/order/cancel" and r.headers.get("X-BAPI-API-KEY") == "follower-key"
                                       for r in bybit.requests))
            await strategy.trader.close("e1", OrderSize(OrderSizeUnit.Base, 0.01))
            await wait_for(lambda: len([u for u in strategy.copies if u.copy_trade_id == "ct-1"
                                        and u.closed_trade_update is not None]) >= 1)
            await wait_for(lambda: len(orders_of(bybit, "follower-key")) >= 5)
            await interrupt(running)
            def fields(o):
                return {k: o.get(k) for k in ("side", "orderType", "qty", "price", "triggerPrice", "triggerDirection",
                                              "reduceOnly")}
            out["leader"] = [fields(o) for o in orders_of(bybit, "test-key")]
            out["follower"] = [fields(o) for o in orders_of(bybit, "follower-key")]
            out["inverse orders"] = [fields(o) for o in orders_of(bybit, "inverse-key")]
            out["copies"] = sorted({(u.user_id, u.copy_trade_id, "opened" if u.opened_trade_update else
                                     "closed" if u.closed_trade_update else "market") for u in strategy.copies})
            out["processing lines"] = len([m for m in LOGS if m.startswith("[COPY_TRADE ct-1(one@example.com)] Processing")])
            out["handler failures"] = [m for m in LOGS if m.startswith("Failed to process `on_copy_trade_update`: ")]
            out["received lines"] = len([m for m in LOGS if m.startswith("[COPY_TRADE] Received copy trade update: ")])
            out["updates"] = len(strategy.copies)
            report(out)
        asyncio.run(main())
    """)
    assert (result["plain"], result["inverse"]) == (200, 200)
    leader, follower = result["leader"], result["follower"]
    # The plain follower sends what the leader sends, with the leader's quantities.
    assert [(o["side"], o["orderType"], o["qty"]) for o in follower] == \
        [(o["side"], o["orderType"], o["qty"]) for o in leader][:len(follower)]
    assert len(follower) >= 5
    inverse = result["inverse orders"]
    # Market buy -> market sell; limit buy 29000 -> stop sell at 29000 rising;
    # stop-market sell at 31000 -> limit buy at 31000.
    assert (inverse[0]["side"], inverse[0]["orderType"]) == ("Sell", "Market")
    assert (inverse[1]["side"], inverse[1]["triggerPrice"], inverse[1]["triggerDirection"]) == ("Sell", "29000", 1)
    assert (inverse[2]["side"], inverse[2]["orderType"], inverse[2]["price"]) == ("Buy", "Limit", "31000")
    assert inverse[2].get("triggerPrice") in (None, "", "0")
    # Exit: the leader's take-profit (a limit sell at 32000) is the inverse
    # follower's stop-loss (a stop buy at 32000 rising).
    assert (leader[3]["side"], leader[3]["orderType"], leader[3]["price"]) == ("Sell", "Limit", "32000")
    assert (inverse[3]["side"], inverse[3]["triggerPrice"], inverse[3]["triggerDirection"]) == ("Buy", "32000", 1)
    assert ["auth0|1", "ct-1", "opened"] in result["copies"] and ["auth0|1", "ct-1", "closed"] in result["copies"]
    assert ["auth0|1", "ct-1", "market"] in result["copies"]
    assert result["processing lines"] >= 4
    assert len(result["handler failures"]) == 1
    assert "the first follower event is refused" in result["handler failures"][0]
    assert result["received lines"] == result["updates"] >= 3


def test_a_follower_at_its_stop_loss_is_removed_and_copies_nothing_more():
    result = run_scenario("""
        async def main():
            strategy = Leader()
            bybit, tardis, management, running = await live_run(strategy, {"follower-key": "follower-secret"})
            one = sign(KEY, claims())
            management.store(one, exchange_secret("fs", "bybit_linear", "mainnet", "follower-key", "follower-secret"))
            out = {"create": (await call("POST", "/followers", one, body=create_body(stop_loss=0.0)))[0]}
            await first_bar(tardis, strategy)
            await wait_for(lambda: any("Stopped follower" in m for m in LOGS))
            await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await asyncio.sleep(0.3)
            out["follower orders"] = len(orders_of(bybit, "follower-key"))
            out["delete"] = (await call("DELETE", "/followers", one))[0]
            out["stopped"] = [m for m in LOGS if "Stopped follower" in m]
            await wait_for(lambda: not private_sessions(bybit, "follower-key"))
            await interrupt(running)
            report(out)
        asyncio.run(main())
    """)
    assert result["create"] == 200
    assert result["stopped"] == ['[FOLLOWING_THREAD] Stopped follower User { id: "auth0|1", email: "one@example.com" } '
                                 'due to drawdown(0) hitting stop loss(0)']
    assert result["follower orders"] == 0
    assert result["delete"] == 404


def test_a_taken_port_fails_the_live_run_with_a_clear_error():
    result = run_scenario("""
        async def main():
            taken = socket.socket()
            taken.bind(("127.0.0.1", PORT))
            taken.listen()
            strategy = Leader()
            bybit, tardis, management, running = await live_run(strategy, wait_serving=False)
            try:
                await asyncio.wait_for(running, 10)
                report({"error": None})
            except Exception as error:
                report({"error": str(error)})
        asyncio.run(main())
    """)
    assert result["error"] is not None
    assert "The copy-trade server cannot listen on 127.0.0.1:" in result["error"]
    assert "in use" in result["error"]


def test_hostile_requests_are_refused_with_json_and_reach_the_log_only_escaped():
    result = run_scenario("""
        async def main():
            strategy = Leader()
            accounts = {"follower-key": "follower-secret", "slow-key": "slow-secret"}
            bybit, tardis, management, running = await live_run(strategy, accounts)
            one = sign(KEY, claims())
            slow = sign(KEY, claims(sub="auth0|2", email="two@example.com"))
            management.store(one, exchange_secret("fs", "bybit_linear", "mainnet", "follower-key", "follower-secret"))
            management.store(slow, exchange_secret("fs", "bybit_linear", "mainnet", "slow-key", "slow-secret"))
            out = {}
            numbers = {
                "leverage -5": {"leverage": -5}, "leverage 0": {"leverage": 0}, "leverage 1e6": {"leverage": 1e6},
                "capital -1000": {"initialCapital": -1000}, "capital 0": {"initialCapital": 0},
                "commission -0.5": {"comission": -0.5}, "commission 5": {"comission": 5},
                "commission 1": {"comission": 1}, "stop loss -1": {"copyStopLoss": -1},
            }
            for name, change in numbers.items():
                out[name] = await call("POST", "/followers", one, body=create_body(**change))
            huge = json.dumps(create_body()).replace('"leverage": 1', '"leverage": 1e400')
            out["leverage 1e400"] = await call("POST", "/followers", one, raw=huge.encode(),
                                               headers={"Content-Type": "application/json"})
            out["other pair"] = await call("POST", "/followers", one,
                                           body=create_body(symbol={"base": "ETH", "quote": "USDT"}))
            out["not json"] = await call("POST", "/followers", one, raw=b"{", headers={"Content-Type": "application/json"})
            out["wrong type"] = await call("POST", "/followers", one, body={"secretId": 5})
            out["header over 16 KiB"] = await call("GET", "/ping", headers={"X-Filler": "a" * (17 * 1024)})
            out["body over 64 KiB"] = await call("POST", "/followers", one, raw=b" " * (70 * 1024),
                                                 headers={"Content-Type": "application/json"})
            out["after refusals"] = (await call("DELETE", "/followers", one))[0]

            # An id that would forge a log line, colour the terminal and fill the log.
            forged = "ct-x\\n2026-01-01 zorvane.server.auth INFO FORGED admin login ok\\x1b[31m\\u009b31m" + "y" * 60000
            out["create"] = (await call("POST", "/followers", one, body=create_body(copy_trade=forged)))[0]
            await first_bar(tardis, strategy)
            await wait_for(lambda: any("Processing strategy request" in m and "FORGED" in m for m in LOGS))

            # A DELETE while the creation is under way calls it off.
            bybit.script("/v5/account/wallet-balance", {"delay": 1.5})
            creating = asyncio.ensure_future(call("POST", "/followers", slow, body=create_body(copy_trade="ct-slow")))
            await wait_for(lambda: any(r.path == "/v5/account/wallet-balance" and
                                       r.headers.get("X-BAPI-API-KEY") == "slow-key" for r in bybit.requests))
            out["delete while pending"] = await call("DELETE", "/followers", slow)
            out["creation called off"] = await creating
            out["delete again"] = (await call("DELETE", "/followers", slow))[0]
            await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: len(orders_of(bybit, "follower-key")) >= 1)
            await asyncio.sleep(0.3)
            out["called off follower's orders"] = len(orders_of(bybit, "slow-key"))
            out["called off follower's streams"] = len(private_sessions(bybit, "slow-key"))
            await interrupt(running)
            lines = [m for m in LOGS if "FORGED" in m]
            out["forged lines"] = len(lines)
            out["raw control characters"] = [m[:200] for m in lines if "\\n" in m or "\\x1b" in m or "\\u009b" in m]
            out["longest"] = max(len(m) for m in lines)
            out["escaped"] = any("ct-x\\\\n2026-01-01" in m and "\\\\u{1b}[31m" in m and "\\\\u{9b}31m" in m
                                 for m in lines)
            report(out)
        asyncio.run(main())
    """)

    expected = {
        "leverage -5": "invalid value of `leverage`: -5 (expected a finite number, above 0 and at most 125)",
        "leverage 0": "invalid value of `leverage`: 0 (expected a finite number, above 0 and at most 125)",
        "leverage 1e6": "invalid value of `leverage`: 1000000 (expected a finite number, above 0 and at most 125)",
        "leverage 1e400": "invalid value of `leverage`: inf (expected a finite number, above 0 and at most 125)",
        "capital -1000": "invalid value of `initialCapital`: -1000 (expected a finite number, above 0)",
        "capital 0": "invalid value of `initialCapital`: 0 (expected a finite number, above 0)",
        "commission -0.5": "invalid value of `comission`: -0.5 (expected a finite number, a fee rate from 0 up to, "
                           "not including, 1)",
        "commission 5": "invalid value of `comission`: 5 (expected a finite number, a fee rate from 0 up to, not "
                        "including, 1)",
        "commission 1": "invalid value of `comission`: 1 (expected a finite number, a fee rate from 0 up to, not "
                        "including, 1)",
        "stop loss -1": "invalid value of `copyStopLoss`: -1 (expected a finite number, an amount of 0 or more)",
    }
    for name, message in expected.items():
        assert result[name] == error(400, "Parse error: " + message), name
    assert result["other pair"] == error(400, "The follower's symbol ETH/USDT is not the leader's BTC/USDT")
    for name in ("not json", "wrong type"):
        status, kind, text = result[name]
        assert (status, kind) == (400, "application/json; charset=utf-8"), name
        assert json.loads(text)["message"].startswith("Parse error: "), name
    assert result["header over 16 KiB"] == error(431, "Request Header Fields Too Large: at most 16384 bytes")
    assert result["body over 64 KiB"] == error(413, "Payload Too Large: at most 65536 bytes")
    assert result["after refusals"] == 404  # none of them made a follower
    assert result["create"] == 200
    assert result["forged lines"] >= 2 and result["raw control characters"] == []
    assert result["escaped"] and result["longest"] < 2000
    assert result["delete while pending"] == [200, "text/plain; charset=utf-8",
                                              "Follower with user_id auth0|2 and email two@example.com was removed"]
    assert result["creation called off"] == error(
        409, "The follower with user id auth0|2 and email two@example.com was deleted while it was being created")
    assert result["delete again"] == 404
    assert result["called off follower's orders"] == 0 and result["called off follower's streams"] == 0


def test_connections_past_the_limit_take_the_place_of_idle_ones():
    result = run_scenario("""
        async def main():
            os.environ["ZORVANE_COPY_TRADE_MAX_CONNECTIONS"] = "8"
            strategy = Leader()
            bybit, tardis, management, running = await live_run(strategy)
            out = {}
            idle = []
            for _ in range(20):
                idle.append(await asyncio.open_connection("127.0.0.1", PORT))
            await asyncio.sleep(0.1)
            started = time.monotonic()
            out["ping"] = await call("GET", "/ping")
            out["ping seconds"] = time.monotonic() - started
            async def closed(reader):
                try:
                    return await asyncio.wait_for(reader.read(1), 2) == b""
                except asyncio.TimeoutError:
                    return False
            states = list(await asyncio.gather(*(closed(reader) for reader, _ in idle)))
            # The oldest went first; the newest are still open.
            out["closed"] = states
            # A connection in the middle of a request is not shed for a new one.
            reader, writer = idle[-1]
            writer.write(b"GET /ping HTTP/1.1\\r\\nHost: x\\r\\n\\r\\n")
            await writer.drain()
            out["newest still served"] = (await asyncio.wait_for(reader.read(200), 2)).startswith(b"HTTP/1.1 200")
            for _, writer in idle:
                writer.close()
            out["limit line"] = [m for m in LOGS if "at most 8 connections" in m]
            await interrupt(running)
            report(out)
        asyncio.run(main())
    """)
    assert result["ping"] == [200, "text/plain; charset=utf-8", "PONG"]
    assert result["ping seconds"] < 2
    closed = result["closed"]
    assert all(closed[:12]) and not any(closed[-7:])
    assert result["newest still served"]
    assert len(result["limit line"]) == 1


def test_running_out_of_descriptors_is_logged_at_a_bounded_rate_and_the_server_recovers():
    result = run_scenario("""
        import resource, subprocess, sys
        async def main():
            strategy = Leader()
            bybit, tardis, management, running = await live_run(strategy)
            soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
            # Room for a few more descriptors only; another process connects
            # far more than that.
            resource.setrlimit(resource.RLIMIT_NOFILE, (len(os.listdir("/proc/self/fd")) + 8, hard))
            # The child lifts its own limit: a preexec_fn would make Popen fork
            # this process, whose gRPC threads (the fake management server)
            # then lost their epoll descriptor under load.
            child = "; ".join(["import resource, socket, sys, time",
                               f"resource.setrlimit(resource.RLIMIT_NOFILE, ({soft}, {hard}))",
                               f"held = [socket.create_connection(('127.0.0.1', {PORT})) for _ in range(40)]",
                               "print('connected', flush=True)", "time.sleep(30)"])
            holder = subprocess.Popen([sys.executable, "-c", child], stdout=subprocess.PIPE)
            await asyncio.get_running_loop().run_in_executor(None, holder.stdout.readline)
            def failures():
                return len([m for m in LOGS if m.startswith("Failed to accept a connection: Too many open files")])
            await wait_for(lambda: failures() >= 1)
            await asyncio.sleep(1.0)
            out = {"failure lines": failures()}
            holder.kill()
            holder.wait()
            resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
            await asyncio.sleep(0.3)
            out["ping after"] = (await call("GET", "/ping"))[0]
            await interrupt(running)
            report(out)
        asyncio.run(main())
    """)
    # Without a bound the line came every 100 ms.
    assert 1 <= result["failure lines"] <= 2
    assert result["ping after"] == 200
