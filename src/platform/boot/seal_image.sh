#!/usr/bin/env bash
# Seals a boot floppy image for the VELDRNX.COM on it: writes that file's size (16 bits) and
# CRC-32 (the one gzip and zlib compute), little-endian, at the image's byte 512, the resident
# layer's first bytes. The layer boots only a program that matches its seal; so a copy of the
# program damaged on the way to the floppy, or another build copied over it, is refused.
#
#   seal_image.sh IMAGE
set -euo pipefail
image=$1
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
program=$(mktemp)
trap 'rm -f "$program"' EXIT
mcopy -n -i "$image" ::VELDRNX.COM "$program"
size=$(stat -c %s "$program")
if [ "$size" -lt 1 ] || [ "$size" -gt 65280 ]; then
  echo "$image: VELDRNX.COM is $size bytes; the layer loads 1 to 65,280" >&2
  exit 1
fi
# gzip's trailer: the CRC-32, then the size, each little-endian.
crc=$(gzip -c -n "$program" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n')
seal=$(printf '%02x%02x%s' $((size & 255)) $((size >> 8)) "$crc")
[ ${#seal} -eq 12 ] || { echo "$image: no CRC-32 of VELDRNX.COM" >&2; exit 1; }
printf "$(echo "$seal" | sed 's/../\\x&/g')" | dd of="$image" bs=1 seek=512 conv=notrunc status=none
