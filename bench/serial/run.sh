#!/usr/bin/env bash
# bench/serial/run.sh BUILD_DIR [--idle-seconds S] [--samples N]: runs the serial
# port benchmark built in BUILD_DIR and prints its figures.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [options]}
shift
exec "$build/bench/serial/serial_bench" "$@"
