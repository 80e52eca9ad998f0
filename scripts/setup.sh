#!/usr/bin/env bash
# Installs what the build and the tests need, only when something is missing.
set -euo pipefail

APT_PACKAGES=(
  build-essential ninja-build ccache pkg-config lld
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libssl-dev libfmt-dev libhowardhinnant-date-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libre2-dev
)

missing=()
for package in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  # No recommends: they pull Boost 1.74 in, which conflicts with 1.81.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

PYTHON="${PYTHON:-python3}"
requirements="$(dirname "$0")/requirements-dev.txt"
if ! "$PYTHON" - "$requirements" <<'PY'
import sys
from importlib.metadata import version, PackageNotFoundError
ok = True
for line in open(sys.argv[1]):
    line = line.split("#")[0].strip()
    if not line:
        continue
    for op in ("==", ">="):
        if op in line:
            name, wanted = line.split(op)
            break
    else:
        name, op, wanted = line, None, None
    try:
        have = version(name.strip())
    except PackageNotFoundError:
        ok = False
        continue
    if op == "==" and have != wanted.strip():
        ok = False
    if op == ">=":
        as_tuple = lambda v: tuple(int(p) for p in v.split(".")[:3] if p.isdigit())
        if as_tuple(have) < as_tuple(wanted.strip()):
            ok = False
sys.exit(0 if ok else 1)
PY
then
  echo "setup: installing Python packages"
  "$PYTHON" -m pip install -q --disable-pip-version-check -r "$requirements"
fi
