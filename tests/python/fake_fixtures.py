"""Fixtures the tests of each fake exchange share: the fake served on
loopback for one test, an HTTP session to talk to it, and the two steps of
its stream tests (connect, ask and read the answer)."""

import asyncio
import json

import aiohttp
import pytest


def serving(make_server):
    """A fixture that serves the fake made by make_server for one test."""

    @pytest.fixture
    async def fake():
        server = make_server()
        await server.start()
        try:
            yield server
        finally:
            await server.stop()

    return fake


@pytest.fixture
async def session():
    async with aiohttp.ClientSession() as client:
        yield client


async def connect(fake, session, path: str):
    return await session.ws_connect(f"wss://127.0.0.1:{fake.port}{path}", ssl=fake.client_ssl_context())


async def ask(ws, frame: dict) -> dict:
    """Sends the frame and reads the next frame as JSON."""
    await ws.send_str(json.dumps(frame))
    return json.loads(await asyncio.wait_for(ws.receive_str(), 5))
