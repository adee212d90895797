#!/usr/bin/env bash
# Full flash of the sample firmware over a pseudo-terminal into vennix-unit-sim
# paced at 9600 baud: the measured time against the schedule that the protocol's
# timers and the line rate imply (the estimate of `vennix-cli check`), and the CPU
# time vennix-cli used.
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

# The schedule the protocol's timers imply, as `vennix-cli check` estimates it for
# a pseudo-terminal (the host's writes return at once; the unit paces its answers).
"$build/cli/vennix-cli" check --json "$root/samples/sample.s2" >check.json

python3 - "$(cat times.txt)" <<'PY'
import json, sys
real, user, sys_ = (float(x) for x in sys.argv[1].split())
check = json.load(open("check.json"))
ideal = check["flashSeconds"]["withoutWrites"]
image = open("tmp.bin", "rb").read()
packets = len(check["image"]["packets"])
print(f"flash of the sample: {packets} packets, {len(image)} bytes of tmp.bin")
print(f"  measured {real:.3f} s, estimate of vennix-cli check {ideal:.3f} s, "
      f"ratio {real / ideal:.4f}")
print(f"  on a real 9600-baud line the estimate is {check['flashSeconds']['total']:.3f} s "
      f"(the host's writes add {check['flashSeconds']['writes']:.3f} s)")
if not 0.95 <= real / ideal <= 1.05:
    sys.exit(f"the measured time is more than 5 % off the estimate")
print(f"  vennix-cli CPU time {user + sys_:.3f} s (user {user:.3f} s, system {sys_:.3f} s), "
      f"{100 * (user + sys_) / real:.2f} % of the run")
PY
