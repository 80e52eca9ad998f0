"""Fixtures the tests of each fake exchange share: the fake served on
loopback for one test, and an HTTP session to talk to it."""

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
