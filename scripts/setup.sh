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

source "$(dirname "$0")/package_locks.sh"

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
  # A new machine's automatic upgrades (or another checkout's setup) may
  # hold the package locks for minutes: wait for them instead of failing.
  # apt waits for dpkg's lock by itself (DPkg::Lock::Timeout), not for the
  # lists lock that `update` takes, hence the wait before it.
  lock_wait=(-o DPkg::Lock::Timeout=600)
  wait_for_package_locks 600
  $SUDO apt-get "${lock_wait[@]}" update -qq
  # No recommends: they pull Boost 1.74 in, which conflicts with 1.81.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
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
