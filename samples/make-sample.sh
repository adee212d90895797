#!/usr/bin/env bash
# Remakes sample.s2, the small firmware file shipped for trying the image command:
# an S0 header, S2 records of 32 data bytes in a few ranges on address-high byte 0
# (one running into the protected window 0xF9E1..0xFDFE, so protection visibly
# drops records), the top page 0xFF00..0xFFFF, and an S8 line. Needs srec_cat.
set -euo pipefail
cd "$(dirname "$0")"
srec_cat \
  -generate 0x8000 0x9800 -repeat-string "Vennix sample firmware, main code. " \
  -generate 0xC000 0xC800 -repeat-data 0x12 0x34 0x56 0x78 0x9A 0xBC 0xDE 0xF0 \
  -generate 0xF800 0xFC00 -repeat-string "Calibration table " \
  -generate 0xFF00 0x10000 -repeat-data 0xC2 0x3F \
  -disable=data-count -header "vennix sample" -execution-start-address=0x8000 \
  -o sample.s2 -motorola -address-length=3 -obs=32 -line-termination=nl
