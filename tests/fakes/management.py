"""A fake of the management service's secret store: a real gRPC server
(grpcio) on loopback that answers SecretService/GetSecretsByUser for the owner
of the access token in the "authorization: Token <token>" metadata.

Written from the service's published schema (vx/management/*.proto); the
protobuf messages are encoded here by hand (field numbers of that schema), so
the fake needs no generated code and no protobuf package.

    fake = FakeManagement()
    fake.store("token-1", exchange_secret("s1", "bybit_linear", "testnet", "key", "secret"))
    port = fake.start()          # plaintext HTTP/2 on 127.0.0.1
    ...
    fake.stop()

Process mode: `python -m tests.fakes.management --port 0 --secrets FILE`
serves the JSON file {"token": [secret, ...]} (secrets as exchange_secret
gives them) until standard input closes; it prints {"ready": true, "port": N}.
"""

from __future__ import annotations

import argparse
import json
import struct
import sys
import threading
from concurrent import futures

import grpc

SERVICE = "vx.management.services.SecretService"
METHOD = "GetSecretsByUser"


# --- protobuf wire form ---------------------------------------------------------


def _varint(value: int) -> bytes:
    out = bytearray()
    while True:
        bits = value & 0x7F
        value >>= 7
        if value:
            out.append(bits | 0x80)
        else:
            out.append(bits)
            return bytes(out)


def _field(number: int, payload: bytes) -> bytes:
    """A length-delimited field (wire type 2)."""
    return _varint(number << 3 | 2) + _varint(len(payload)) + payload


def _string(number: int, text: str) -> bytes:
    return _field(number, text.encode())


def _value(value) -> bytes:
    """google.protobuf.Value: null 1, number 2, string 3, bool 4, struct 5, list 6."""
    if value is None:
        return _varint(1 << 3 | 0) + _varint(0)
    if isinstance(value, bool):
        return _varint(4 << 3 | 0) + _varint(int(value))
    if isinstance(value, (int, float)):
        return _varint(2 << 3 | 1) + struct.pack("<d", float(value))
    if isinstance(value, str):
        return _string(3, value)
    if isinstance(value, dict):
        return _field(5, _struct(value))
    if isinstance(value, list):
        return _field(6, b"".join(_field(1, _value(item)) for item in value))
    raise TypeError(f"no protobuf Value for {type(value).__name__}")


def _map_entry(number: int, key: str, value) -> bytes:
    return _field(number, _string(1, key) + _field(2, _value(value)))


def _struct(fields: dict) -> bytes:
    return b"".join(_map_entry(1, key, value) for key, value in fields.items())


def encode_secret(secret: dict) -> bytes:
    """SecretWithValue: secret 1 (Secret: id 1, name 3), values 2 (map of Value).
    A dict without "id" has no `secret` message at all."""
    out = b""
    if "id" in secret:
        out += _field(1, _string(1, secret["id"]) + _string(3, secret.get("name", "")))
    for key, value in secret.get("values", {}).items():
        out += _map_entry(2, key, value)
    return out


def encode_reply(secrets: list[dict]) -> bytes:
    """GetSecretsByUserResponse: repeated SecretWithValue secrets = 1."""
    return b"".join(_field(1, encode_secret(secret)) for secret in secrets)


def exchange_secret(secret_id: str, exchange: str, environment: str, api_key: str, api_secret: str,
                    **more) -> dict:
    """A stored exchange secret as the service keeps it: "type" = "exchange" and
    "data" = the credentials' JSON object."""
    data = {"exchange": exchange, "api_key": api_key, "api_secret": api_secret, "environment": environment}
    data.update(more)
    return {"id": secret_id, "name": f"{exchange} {environment}", "values": {"type": "exchange", "data": data}}


# --- the service -----------------------------------------------------------------


class FakeManagement:
    """Serves the secrets stored per token. A call whose token is unknown is
    refused with UNAUTHENTICATED; `fail_with` scripts a status for every call."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._secrets: dict[str, list[dict]] = {}
        self._failure: tuple[grpc.StatusCode, str] | None = None
        self._server: grpc.Server | None = None
        self.calls = 0
        self.authorizations: list[str] = []

    def store(self, token: str, *secrets: dict) -> None:
        with self._lock:
            self._secrets.setdefault(token, []).extend(secrets)

    def fail_with(self, code: grpc.StatusCode, details: str) -> None:
        with self._lock:
            self._failure = (code, details)

    def _get_secrets_by_user(self, request: bytes, context: grpc.ServicerContext) -> bytes:
        metadata = dict(context.invocation_metadata())
        authorization = metadata.get("authorization", "")
        with self._lock:
            self.calls += 1
            self.authorizations.append(authorization)
            failure = self._failure
            secrets = None
            if authorization.startswith("Token "):
                secrets = self._secrets.get(authorization[len("Token "):])
        if failure:
            context.abort(*failure)
        if secrets is None:
            context.abort(grpc.StatusCode.UNAUTHENTICATED, "invalid access token")
        return encode_reply(secrets)

    def start(self, host: str = "127.0.0.1", port: int = 0) -> int:
        # Raw bytes in and out: the handler encodes the reply itself.
        handler = grpc.method_handlers_generic_handler(
            SERVICE, {METHOD: grpc.unary_unary_rpc_method_handler(self._get_secrets_by_user)})
        self._server = grpc.server(futures.ThreadPoolExecutor(max_workers=4), handlers=(handler,))
        self.port = self._server.add_insecure_port(f"{host}:{port}")
        self._server.start()
        return self.port

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self.port}"

    def stop(self) -> None:
        if self._server is not None:
            self._server.stop(grace=None).wait()
            self._server = None


def main(argv: list[str] | None = None) -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--secrets", required=True, help='JSON file {"token": [secret, ...]}')
    args = parser.parse_args(argv)
    fake = FakeManagement()
    with open(args.secrets) as file:
        for token, secrets in json.load(file).items():
            fake.store(token, *secrets)
    port = fake.start(args.host, args.port)
    sys.stdout.write(json.dumps({"ready": True, "port": port}) + "\n")
    sys.stdout.flush()
    try:
        sys.stdin.read()
    finally:
        fake.stop()


if __name__ == "__main__":
    main()
