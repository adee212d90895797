#!/usr/bin/env bash
# bench/image/run.sh BUILD_DIR: the open sequence (vennix-cli image: read, filter,
# build, order, write and flush both files) on S2 files of 16 MiB and 1 MiB of data
# in 32-byte records made by srec_cat, against objcopy -I srec -O binary on the
# same 16 MiB file.
# Method: the two programs of a comparison run alternately, in pairs, in one go
# (which of them goes first swaps from pair to pair); the figure is the median of
# the per-pair ratios of processor time (user + system, getrusage of each child),
# which other work on a shared machine disturbs far less than wall time; wall-time
# ratios are printed beside. Bounds: at most 0.5x objcopy's processor time, the
# 16 MiB file at most 17x the 1 MiB one, peak memory at most 1.5x the file size.
# Exit 1 when a bound fails.
set -euo pipefail
build=$(cd "$1" && pwd)
cli=$build/cli/vennix-cli
measure=$build/bench/image/image-measure
pairs=${VENNIX_BENCH_PAIRS:-11}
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

read -r r_obj w_obj c_big c_obj wb wo rss_big _ < <(
  "$measure" "$pairs" "$cli" image ../big.s2 -- objcopy -I srec -O binary ../big.s2 objcopy.bin)
read -r r_scale w_scale _ c_small _ ws _ _ < <(
  "$measure" "$pairs" "$cli" image ../big.s2 -- "$cli" image ../small.s2)
size_big=$(stat -c %s ../big.s2)

awk -v pairs="$pairs" -v r_obj="$r_obj" -v w_obj="$w_obj" -v r_scale="$r_scale" \
    -v w_scale="$w_scale" -v cb="$c_big" -v co="$c_obj" -v cs="$c_small" -v wb="$wb" \
    -v wo="$wo" -v ws="$ws" -v rss="$rss_big" -v size="$size_big" '
BEGIN {
  r_mem = rss * 1024 / size
  printf "S2 file: %.1f MB (16 MiB of data in 32-byte records)\n", size / 1e6
  printf "method: %d pairs per comparison in one run, the two programs alternating; ratio = median of the per-pair ratios of cpu time (user + system, getrusage); wall in brackets\n", pairs
  printf "median cpu: open 16 MiB %.3f s (wall %.3f), objcopy %.3f s (wall %.3f), open 1 MiB %.3f s (wall %.3f)\n", cb, wb, co, wo, cs, ws
  printf "open vs objcopy:      %.2f  (bound <= 0.5; wall %.2f)  %s\n", r_obj, w_obj, r_obj <= 0.5 ? "ok" : "FAIL"
  printf "16 MiB vs 1 MiB:      %.1f  (bound <= 17; wall %.1f)   %s\n", r_scale, w_scale, r_scale <= 17 ? "ok" : "FAIL"
  printf "peak memory vs file:  %.2f  (bound <= 1.5; %.1f MB)  %s\n", r_mem, rss * 1024 / 1e6, r_mem <= 1.5 ? "ok" : "FAIL"
  exit !(r_obj <= 0.5 && r_scale <= 17 && r_mem <= 1.5)
}'
