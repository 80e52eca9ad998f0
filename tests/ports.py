"""A loopback port for a server a test starts later."""

import random
import socket
from pathlib import Path


def unused_port() -> int:
    """A port free on 127.0.0.1 now, below the kernel's ephemeral range:
    bind(0) and outgoing connections draw from that range, so a port it had
    just handed out could go to a fake's or a client's socket before the
    test's server binds it."""
    try:
        low = int(Path("/proc/sys/net/ipv4/ip_local_port_range").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        low = 1024
    candidates = range(max(1024, low - 10000), low)
    for port in random.sample(candidates, min(200, len(candidates))):
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]
