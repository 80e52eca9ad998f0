"""Loopback peers for the tests: fake exchanges that speak each venue's
protocol over TLS, check signatures on their own, record every request and
can be scripted. See harness.py for the machinery and the command protocol,
and bybit.py for the first venue."""
