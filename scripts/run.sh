#!/usr/bin/env bash
# The main job: set up, build the module and run the example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh zorvane
export PYTHONPATH="$PWD/build/dev/bindings/python${PYTHONPATH:+:$PYTHONPATH}"
exec "${PYTHON:-python3}" examples/main.py "$@"
