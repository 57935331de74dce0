/* The boot floppy's own code: the boot sector, run at 0000:7C00h, followed in the file by the
   resident layer, run at 0000:0600h. The image script puts the file into sector 0 and the
   reserved sectors after it; the layer's zeroed data follows it in memory, below the boot stack.
   The layer's first six bytes are the seal the image script writes: the size and CRC-32 of the
   VELDRNX.COM the disk was made with. */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(boot_start)

SECTIONS
{
  .boot 0x7C00 : AT(0) {
    KEEP(*(.boot))
  }
  .layer 0x0600 : AT(0x200) {
    KEEP(*(.layer))
  }
  layer_sectors = (SIZEOF(.layer) + 511) / 512;
  /* INT 13h/02h's AX for the boot sector's one read of the layer */
  layer_read_call = 0x0200 + layer_sectors;
  .layer_bss (NOLOAD) : {
    __layer_bss_start = .;
    *(.layer_bss)
    __layer_bss_end = .;
  }

  /DISCARD/ : {
    *(.text .data .bss .note .note.* .comment .eh_frame)
  }
}

ASSERT(SIZEOF(.boot) == 512, "the boot sector is not one sector")
/* The boot sector reads the layer in one call from the first track, which on a 720 KB floppy has
   9 sectors. */
ASSERT(layer_sectors <= 8, "the layer does not fit in the first track of a 720 KB floppy")
/* Room for the boot stack (down from 7C00h), which the BIOS calls share. */
ASSERT(__layer_bss_end <= 0x7000, "the layer's data reaches the boot stack")
