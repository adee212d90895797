#!/usr/bin/env bash
# bench/image/run.sh BUILD_DIR: the open sequence (vennix-cli image: read, filter,
# build, order, write both files) on S2 files of 16 MiB and 1 MiB of data in 32-byte
# records made by srec_cat, against objcopy -I srec -O binary on the same file.
# Bounds: less time than objcopy, peak memory at most 3x the file size, the 16 MiB
# file at most 20x the time of the 1 MiB one. Times are the best of several runs;
# the bounds are judged on processor time (user + system), which other work on a
# shared machine disturbs far less than wall time; wall times are printed beside.
# Exit 1 when a bound fails.
set -euo pipefail
build=$(cd "$1" && pwd)
cli=$build/cli/vennix-cli
measure=$build/bench/image/image-measure
runs=${VENNIX_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_s2() { # make_s2 END FILE
  srec_cat -generate 0 "$1" -random -disable=data-count -execution-start-address=0 \
    -o "$2" -motorola -address-length=3 -obs=32
}
make_s2 0x1000000 "$work/big.s2"
make_s2 0x100000 "$work/small.s2"
mkdir "$work/out"
cd "$work/out"

read -r w_obj c_obj _ < <("$measure" "$runs" objcopy -I srec -O binary ../big.s2 objcopy.bin)
read -r w_big c_big rss_big < <("$measure" "$runs" "$cli" image ../big.s2)
read -r w_small c_small _ < <("$measure" "$runs" "$cli" image ../small.s2)
size_big=$(stat -c %s ../big.s2)

awk -v wb="$w_big" -v wo="$w_obj" -v ws="$w_small" -v cb="$c_big" -v co="$c_obj" \
    -v cs="$c_small" -v rss="$rss_big" -v size="$size_big" '
BEGIN {
  r_time = cb / co; r_scale = cb / cs; r_mem = rss * 1024 / size
  printf "S2 file: %.1f MB (16 MiB of data), best of runs; cpu = user + system\n", size / 1e6
  printf "open 16 MiB: cpu %.3f s (wall %.3f)  objcopy: cpu %.3f s (wall %.3f)  open 1 MiB: cpu %.3f s (wall %.3f)\n", cb, wb, co, wo, cs, ws
  printf "time vs objcopy:      %.2f  (bound < 1; wall %.2f)   %s\n", r_time, wb / wo, r_time < 1 ? "ok" : "FAIL"
  printf "16 MiB vs 1 MiB time: %.1f  (bound <= 20; wall %.1f)  %s\n", r_scale, wb / ws, r_scale <= 20 ? "ok" : "FAIL"
  printf "peak memory vs file:  %.2f  (bound <= 3; %.1f MB)    %s\n", r_mem, rss * 1024 / 1e6, r_mem <= 3 ? "ok" : "FAIL"
  exit !(r_time < 1 && r_scale <= 20 && r_mem <= 3)
}'
