#!/usr/bin/env bash
# A boot floppy: a FAT12 image made by mkfs.fat and mtools, with our boot sector and resident
# layer in its first sectors, sealed for the program on it; and optionally the El Torito CD of it,
# also bootable from a USB stick (hybrid).
#
#   make_image.sh BOOT.BIN VELDRNX.COM README.TXT FORMAT OUT.IMG [OUT.ISO]
#
# FORMAT is the floppy's: 1440 (3.5-inch high density), 720 (3.5-inch double density) or 1200
# (5.25-inch high density), each laid out as DOS formats it. BOOT.BIN is the boot sector followed
# by the layer; the layer takes the reserved sectors after the boot sector, as many as it needs.
# The formatter's parameter block (bytes 3 to 61) is kept: our code reads the disk's layout from
# it. With SOURCE_DATE_EPOCH set, the files' and the label's times are that moment, so that two
# builds give the same bytes.
set -euo pipefail
boot=$1 program=$2 readme=$3 format=$4 image=$5 iso=${6:-}
here=$(cd "$(dirname "$0")" && pwd)

# FAT copies, root entries, sectors a cluster, medium byte, heads/sectors a track.
case $format in
  1440) layout=(-f 2 -r 224 -s 1 -M 0xF0 -g 2/18) ;;
  1200) layout=(-f 2 -r 224 -s 1 -M 0xF9 -g 2/15) ;;
  720) layout=(-f 2 -r 112 -s 2 -M 0xF9 -g 2/9) ;;
  *) echo "make_image.sh: no floppy format $format (1440, 1200 or 720)" >&2; exit 2 ;;
esac

boot_bytes=$(stat -c %s "$boot")
layer_sectors=$(((boot_bytes - 512 + 511) / 512))
temporary=$image.partial
files=$(mktemp -d)
rm -f "$temporary"
trap 'rm -f "$temporary" ${iso:+"$iso.partial"}; rm -rf "$files"' EXIT

# The label by mlabel, not mkfs.fat, whose label entry takes the time of day.
mkfs.fat -C -F 12 "${layout[@]}" -S 512 -h 0 -D 0x00 -R $((1 + layer_sectors)) \
  -i 56454C44 "$temporary" "$format" > /dev/null
dd if="$boot" of="$temporary" bs=1 count=3 conv=notrunc status=none
dd if="$boot" of="$temporary" bs=1 skip=62 seek=62 count=$((boot_bytes - 62)) conv=notrunc status=none
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
mlabel -i "$temporary" ::VELDRANOX
cp "$program" "$files/VELDRNX.COM"
cp "$readme" "$files/README.TXT"
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then touch -d "@$SOURCE_DATE_EPOCH" "$files"/*; fi
mcopy -m -i "$temporary" "$files/VELDRNX.COM" "$files/README.TXT" ::
bash "$here/seal_image.sh" "$temporary"
[ "$(stat -c %s "$temporary")" -eq $((format * 1024)) ] || { echo "$image: not $format KiB" >&2; exit 1; }
mv "$temporary" "$image"

if [ -n "$iso" ]; then
  # Floppy emulation: the BIOS boots the image as drive A:. The CD's own file system holds the
  # image, the program and the README, for machines that can read it.
  root=$files/cd
  mkdir "$root"
  cp -p "$image" "$root/VELDRNX.IMG"
  cp -p "$files/VELDRNX.COM" "$files/README.TXT" "$root/"
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then touch -d "@$SOURCE_DATE_EPOCH" "$root"/* "$root"; fi
  rm -f "$iso.partial"
  xorriso -as mkisofs -quiet -V VELDRANOX -b VELDRNX.IMG -c BOOT.CAT -o "$iso.partial" "$root"
  # Hybrid: the CD's system area (its first 32 KiB, which a CD's BIOS ignores) takes the floppy's
  # boot sector and layer, with the floppy image's place in the CD as its hidden sectors, so that
  # the CD image written raw to a USB stick boots as a hard disk and reads the floppy inside it.
  block=$(xorriso -indev "$iso.partial" -find /VELDRNX.IMG -exec report_lba -- 2>/dev/null |
    sed -n "s|^File data lba: *0 *, *\([0-9]*\) *,.*'/VELDRNX.IMG'\$|\1|p")
  [ -n "$block" ] || { echo "$iso: no place of VELDRNX.IMG in the CD" >&2; exit 1; }
  hidden=$((block * 4))
  [ $(((1 + layer_sectors) * 512)) -le 32768 ] && [ "$hidden" -lt 65536 ] || { echo "$iso: no room" >&2; exit 1; }
  dd if="$image" of="$iso.partial" bs=512 count=$((1 + layer_sectors)) conv=notrunc status=none
  printf "$(printf '\\x%02x\\x%02x\\x00\\x00' $((hidden & 255)) $((hidden >> 8)))" |
    dd of="$iso.partial" bs=1 seek=28 conv=notrunc status=none
  mv "$iso.partial" "$iso"
fi
