#!/usr/bin/env bash
# Full flash of the sample firmware over a pseudo-terminal into vennix-unit-sim
# paced at 9600 baud: the measured time against the ideal schedule that the
# protocol's timers and the line rate imply, and the CPU time vennix-cli used.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

coproc UNIT { exec "$build/sim/vennix-unit-sim" --timeout 300 --memory-out unit.s2 --report unit.txt; }
unit_pid=$UNIT_PID
read -r -t 10 -u "${UNIT[0]}" tty

TIMEFORMAT='%R %U %S'
{ time "$build/cli/vennix-cli" --com1 "$tty" flash "$root/samples/sample.s2" \
    >/dev/null 2>cli.err; } 2>times.txt
wait "$unit_pid"
"$root/scripts/compare-memory" tmp.bin unit.s2 >/dev/null

python3 - "$(cat times.txt)" <<'PY'
import math, sys
real, user, sys_ = (float(x) for x in sys.argv[1].split())
image = open("tmp.bin", "rb").read()
BYTE_S = 10 / 9600          # 8N1 at 9600 baud
TICK = 0.7                  # send and poll timers
# Handshake: the answer is seen at the first 1000 ms tick and the dialog closes at
# the second. Then per packet: the send tick 700 ms after the previous echo was
# accepted, and poll ticks every 700 ms until its paced echo is complete.
ideal, at, packets = 2.0, 0, 0
while at < len(image):
    n = (image[at + 5] << 8) | image[at + 6]
    echo = n * BYTE_S
    ideal += TICK + TICK * max(1, math.ceil(echo / TICK))
    at += n + 7
    packets += 1
print(f"flash of the sample: {packets} packets, {len(image)} bytes of tmp.bin")
print(f"  measured {real:.3f} s, ideal schedule {ideal:.3f} s, ratio {real / ideal:.4f}")
print(f"  vennix-cli CPU time {user + sys_:.3f} s (user {user:.3f} s, system {sys_:.3f} s), "
      f"{100 * (user + sys_) / real:.2f} % of the run")
PY
