"""A fake management service speaking the gRPC contract of
management_api/proto (vx.management.services.SecretService), the service a
live run or a Trader asks for its stored exchange secret. The Python message
classes are generated at start with the system protoc from that proto."""

from __future__ import annotations

import subprocess
import sys
from concurrent import futures
from pathlib import Path

import grpc

from common import scratch_dir

PROTO_ROOT = Path(__file__).resolve().parents[2] / "management_api" / "proto"


def _generated():
    out = scratch_dir() / "management_pb"
    out.mkdir()
    files = [str(p.relative_to(PROTO_ROOT)) for p in (PROTO_ROOT / "vx" / "management").glob("*.proto")]
    subprocess.run(["protoc", f"-I{PROTO_ROOT}", f"--python_out={out}", *files], check=True)
    for d in (out / "vx", out / "vx" / "management"):
        (d / "__init__.py").touch()
    sys.path.insert(0, str(out))
    from vx.management import models_pb2, services_pb2  # noqa: E402
    return models_pb2, services_pb2


class FakeManagement:
    """Holds secrets per access token; records every call (method, metadata keys,
    never their values)."""

    def __init__(self) -> None:
        self.models, self.services = _generated()
        self.by_token: dict[str, list] = {}
        self.calls: list[dict] = []
        self.server = grpc.server(futures.ThreadPoolExecutor(max_workers=4))
        handlers = {}
        for method in ("GetSecretsByUser", "GetSecretsByBot"):
            req = getattr(self.services, f"{method}Request")
            resp = getattr(self.services, f"{method}Response")
            handlers[method] = grpc.unary_unary_rpc_method_handler(
                self._handler(method, resp), request_deserializer=req.FromString,
                response_serializer=resp.SerializeToString)
        self.server.add_generic_rpc_handlers(
            (grpc.method_handlers_generic_handler("vx.management.services.SecretService", handlers),))
        self.port = self.server.add_insecure_port("127.0.0.1:0")
        self.server.start()
        self.url = f"http://127.0.0.1:{self.port}"

    def store(self, token: str, secret_id: str, metadata: dict, values: dict, name: str = "") -> None:
        from google.protobuf import struct_pb2
        secret = self.models.SecretWithValue()
        secret.secret.id = secret_id
        secret.secret.email = "outside@example.com"
        secret.secret.name = name or secret_id
        meta = struct_pb2.Value()
        meta.struct_value.update(metadata)
        secret.secret.metadata.CopyFrom(meta)
        for key, value in values.items():
            v = struct_pb2.Value()
            if isinstance(value, dict):
                v.struct_value.update(value)
            else:
                v.string_value = str(value)
            secret.values[key].CopyFrom(v)
        self.by_token.setdefault(token, []).append(secret)

    def _handler(self, method, resp_cls):
        def handle(request, context):
            md = dict(context.invocation_metadata())
            auth = md.get("authorization", "")
            scheme, _, rest = auth.partition(" ")
            token = rest if rest else auth
            self.calls.append({"method": method, "metadata_keys": sorted(md), "scheme": scheme if rest else "<none>",
                               "authorized": token in self.by_token})
            if token not in self.by_token:
                context.abort(grpc.StatusCode.UNAUTHENTICATED, "invalid access token")
            return resp_cls(secrets=self.by_token[token])
        return handle

    def store_exchange(self, token: str, secret_id: str, exchange: str, environment: str, key: str,
                       secret: str, passphrase: str | None = None) -> None:
        """The shape a stored exchange secret has on the wire (learned from the wire of
        examples/live_trading.py --offline; no document states it): values
        {"type": "exchange", "data": {exchange, environment, api_key, api_secret}}, matched by Secret.id;
        a venue that signs with a passphrase too has it as api_passphrase."""
        data = {"exchange": exchange, "environment": environment, "api_key": key, "api_secret": secret}
        if passphrase is not None:
            data["api_passphrase"] = passphrase
        self.store(token, secret_id, {}, {"type": "exchange", "data": data}, name=f"{exchange} {environment}")

    def stop(self) -> None:
        self.server.stop(0)
