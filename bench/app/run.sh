#!/usr/bin/env bash
# The desktop application under Xvfb: cold start to the first paint of the main
# window against a bare QMainWindow with the same menu bar and tool bar (alternating
# runs, medians), memory after start, and the longest event-loop stall during a
# flash of the sample into vennix-unit-sim paced at 9600 baud.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bench=$build/bench/app/vennix-app-bench
[ -x "$bench" ] || { echo "bench/app: $bench not built (VENNIX_GUI off?)"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME="$work/config"

xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" python3 - "$bench" <<'PY'
import os, statistics, subprocess, sys, time
bench = sys.argv[1]
runs = {"bare": [], "vennix": []}
memory = {"bare": [], "vennix": []}
subprocess.run([bench, "startup", "bare"], capture_output=True)  # warm the caches
for i in range(15):
    for which in ("bare", "vennix"):
        env = dict(os.environ, VENNIX_BENCH_T0=str(time.monotonic_ns()))
        out = subprocess.run([bench, "startup", which], env=env, capture_output=True,
                             text=True, check=True).stdout
        values = dict(line.split("=", 1) for line in out.split())
        runs[which].append(float(values["first_paint_ms"]))
        memory[which].append(int(values["rss_kb"]))
b, v = statistics.median(runs["bare"]), statistics.median(runs["vennix"])
print(f"start to first paint (median of 15, Xvfb): vennix {v:.1f} ms, "
      f"bare QMainWindow {b:.1f} ms, ratio {v / b:.2f}")
print(f"resident memory after start: vennix {statistics.median(memory['vennix']) / 1024:.1f} MiB, "
      f"bare {statistics.median(memory['bare']) / 1024:.1f} MiB")
PY

coproc UNIT { exec "$build/sim/vennix-unit-sim" --timeout 300 --memory-out unit.s2 --report unit.txt; }
unit_pid=$UNIT_PID
read -r -t 10 -u "${UNIT[0]}" tty
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$bench" stall "$tty" "$root/samples/sample.s2" \
  > stall.txt 2>/dev/null
wait "$unit_pid"
"$root/scripts/compare-memory" tmp.bin unit.s2 >/dev/null
python3 - <<'PY'
values = dict(line.rstrip("\n").split("=", 1) for line in open("stall.txt"))
print(f"paced flash of the sample from the window: \"{values['message']}\"")
print(f"  longest event-loop stall {float(values['longest_stall_ms']):.0f} ms; "
      f"longest port write {float(values['longest_write_ms']):.0f} ms "
      f"({values['longest_write_bytes']} bytes at 9600 baud: "
      f"{int(values['longest_write_bytes']) * 10 / 9.6:.0f} ms on the wire)")
print("  (a pty takes a packet at once; on a UART the write returns when the bytes have gone,")
print("  so the longest stall there is the longest packet's time on the wire)")
PY
