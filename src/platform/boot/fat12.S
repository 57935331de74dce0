// The resident layer's FAT12 reader: the boot disk's layout from its parameter block, every field
// checked before it is used; the drive's geometry (the parameter block's on a floppy, the BIOS's
// on a hard disk or USB stick, or the BIOS's block reads where it has them); reads of the longest
// runs of sectors a call can take; the root directory; files along their cluster chains, each
// chain checked against the disk and the file's size.
//
// 8086 code, run in segment 0 with DS = ES = 0 outside the calls that say otherwise.

        .code16
        .arch i8086

        .set fat_capacity_sectors, 12   // a 1.44 MB floppy's FAT has 9
        .set root_capacity_sectors, 16  // 256 entries; a 1.44 MB floppy has 224
        .set fat12_largest_cluster_count, 4084
        .set end_of_chain, 0xFF8
        .set hard_disk_drives, 0x80

        // The boot sector's parameter block (FAT's own names), still at 7C00h.
        .set bytes_per_sector, 0x7C0B
        .set sectors_per_cluster, 0x7C0D
        .set reserved_sectors, 0x7C0E
        .set fat_count, 0x7C10
        .set root_entries, 0x7C11
        .set total_sectors, 0x7C13
        .set media_descriptor, 0x7C15
        .set sectors_per_fat, 0x7C16
        .set sectors_per_track, 0x7C18
        .set heads, 0x7C1A
        .set hidden_sectors, 0x7C1C     // where the FAT disk starts on the drive (32 bits)

        .section .layer, "ax"

// open_disk: checks the parameter block, finds the drive's geometry, reads the first FAT and the
// root directory. The disk's sectors are counted from the parameter block's hidden sectors: 0 on
// a floppy, the floppy image's place on a USB stick written with the CD image (make_image.sh). A field out of bounds, or a FAT that does not start with the medium's byte,
// stops the boot with "this is not a VELDRANOX floppy".
        .globl open_disk
open_disk:
        cmpw $512, bytes_per_sector
        jne not_ours
        cmpw $0, hidden_sectors + 2     // the whole disk within the drive's first 32 MiB
        jne not_ours
        movw hidden_sectors, %ax
        addw total_sectors, %ax
        jc not_ours
        movb sectors_per_cluster, %al
        testb %al, %al
        jz not_ours
        movb %al, %ah
        decb %ah
        testb %ah, %al
        jnz not_ours                    // a power of two
        movw reserved_sectors, %ax
        cmpw $1 + layer_sectors, %ax    // the boot sector and the layer are in them
        jb not_ours
        movb fat_count, %cl
        decb %cl
        cmpb $1, %cl
        ja not_ours                     // one FAT or two
        movw sectors_per_fat, %cx
        testw %cx, %cx
        jz not_ours
        cmpw $fat_capacity_sectors, %cx
        ja not_ours
        movw %ax, fat_start
        addw %cx, %ax
        jc not_ours
        cmpb $1, fat_count
        je .Lone_fat
        addw %cx, %ax
        jc not_ours
.Lone_fat:
        movw %ax, root_start
        movw root_entries, %cx
        testw %cx, %cx
        jz not_ours
        cmpw $root_capacity_sectors * 16, %cx
        ja not_ours
        addw $15, %cx
        movb $4, %dl                    // 16 entries a sector
.Lsectors_of_root:
        shrw $1, %cx
        decb %dl
        jnz .Lsectors_of_root
        movw %cx, root_sectors
        addw %cx, %ax
        jc not_ours
        movw %ax, data_start
        // The clusters: as many as the sectors after the root directory hold, no more than FAT12
        // can number, and every one of them in the FAT.
        movw total_sectors, %dx
        subw %ax, %dx
        jbe not_ours                    // none left (or no 16-bit total at all)
        movw %dx, %ax
        xorw %dx, %dx
        movb sectors_per_cluster, %cl
        xorb %ch, %ch
        divw %cx
        testw %ax, %ax
        jz not_ours
        cmpw $fat12_largest_cluster_count, %ax
        ja not_ours
        incw %ax
        incw %ax
        movw %ax, cluster_limit
        movw %ax, %dx                   // the FAT's bytes for clusters 0 to the last: 1.5 each
        shrw $1, %dx
        adcw %ax, %dx
        movw sectors_per_fat, %ax
        movb $9, %cl
        shlw %cl, %ax
        cmpw %ax, %dx
        ja not_ours

        call find_geometry

        movw fat_start, %ax
        movw sectors_per_fat, %cx
        movw $fat, %bx
        call read_sectors
        movb media_descriptor, %al
        cmpb fat, %al
        jne not_ours
        cmpw $0xFFFF, fat + 1
        jne not_ours

        movw root_start, %ax
        movw root_sectors, %cx
        movw $root, %bx
        jmp read_sectors

not_ours:
        movw $format_text, %si
        jmp fail

// find_geometry: how sectors are addressed. A floppy: by the parameter block's sectors a track
// and heads. A hard disk (or a USB stick, or a CD's hard-disk emulation): by the BIOS's block
// reads (INT 13h extensions) when it has them, else by the geometry it reports (INT 13h/08h).
find_geometry:
        movb boot_drive, %dl
        testb $hard_disk_drives, %dl
        jnz .Lhard_disk
        movw sectors_per_track, %ax
        testw %ax, %ax
        jz not_ours
        cmpw $63, %ax
        ja not_ours
        movw %ax, track_sectors
        movw heads, %ax
        testw %ax, %ax
        jz not_ours
        cmpw $255, %ax
        ja not_ours
        movw %ax, track_heads
.Ltrace_geometry:
        call trace_drive
        movw $trace_geometry_text, %si
        call trace_text
        movw track_sectors, %ax
        call trace_word
        movw $trace_heads_text, %si
        call trace_text
        movw track_heads, %ax
        call trace_word
        movw $trace_end_text, %si
        jmp trace_text
.Lhard_disk:
        movb $0x41, %ah
        movw $0x55AA, %bx
        int $0x13
        jc .Lno_block_reads
        cmpw $0xAA55, %bx
        jne .Lno_block_reads
        testb $1, %cl                   // the block reads (42h) are there
        jz .Lno_block_reads
        movb $1, block_reads
        call trace_drive
        movw $trace_block_text, %si
        jmp trace_text
.Lno_block_reads:
        movb $0x08, %ah
        movb boot_drive, %dl
        int $0x13
        pushf
        xorw %ax, %ax
        movw %ax, %es
        popf
        jc read_failed
        andw $0x3F, %cx
        jz read_failed
        movw %cx, track_sectors
        movb %dh, %al                   // the last head's number
        incw %ax
        movw %ax, track_heads
        jmp .Ltrace_geometry

// trace_drive: "boot: drive NN" for the trace's geometry line.
trace_drive:
        movw $trace_drive_text, %si
        call trace_text
        movb boot_drive, %al
        jmp trace_byte

read_failed:
        movw $disk_error_text, %si
        jmp fail

// read_sectors: CX sectors from the disk's sector AX (numbered from 0) to ES:BX, in as few calls
// as the drive takes: each call reads the longest run that stays within one track (on a floppy
// the controller stops at its end) and does not cross a 64 KiB boundary of memory (the floppy's
// DMA cannot). AX and BX are left past what was read, CX 0. A read that fails five times stops
// the boot.
        .globl read_sectors
read_sectors:
        pushw %dx
        pushw %si
        pushw %di
        pushw %bp
        addw hidden_sectors, %ax        // the drive's sector
        jc not_ours
.Lrun:
        testw %cx, %cx
        jz .Lread_done
        movw %cx, %bp                   // the run: at most what is wanted
        pushw %ax
        pushw %cx
        movw %es, %ax                   // the sectors up to the next 64 KiB boundary
        movb $4, %cl
        shlw %cl, %ax
        addw %bx, %ax
        negw %ax                        // the bytes up to it, with carry clear for all 64 KiB
        cmc
        rcrw $1, %ax
        movb $8, %cl
        shrw %cl, %ax
        popw %cx
        cmpw %bp, %ax
        jae .Lboundary_far
        movw %ax, %bp
.Lboundary_far:
        popw %ax
        cmpb $0, block_reads
        jne .Lblock_read
        pushw %ax
        xorw %dx, %dx
        divw track_sectors
        movw track_sectors, %di         // the sectors up to the track's end
        subw %dx, %di
        cmpw %bp, %di
        jae .Ltrack_long
        movw %di, %bp
.Ltrack_long:
        pushw %cx
        movb %dl, %cl
        incb %cl                        // sector, from 1
        xorw %dx, %dx
        divw track_heads
        cmpw $1023, %ax
        ja not_ours                     // beyond what the BIOS can address
        movb %dl, %dh                   // head
        movb %al, %ch                   // cylinder, low 8 bits
        rorb $1, %ah
        rorb $1, %ah
        orb %ah, %cl                    // cylinder bits 8-9 in CL bits 6-7
        movb boot_drive, %dl
        movw %bp, %ax
        movb $0x02, %ah
        call disk_call
        popw %cx
        popw %ax
        jc read_failed
        jmp .Lnext_run
.Lblock_read:
        xorw %dx, %dx                   // the disk address packet, on the stack
        pushw %dx
        pushw %dx
        pushw %dx
        pushw %ax                       // the first sector, 64 bits
        pushw %es
        pushw %bx                       // the buffer
        pushw %bp                       // the count
        movw $0x0010, %dx               // the packet's size
        pushw %dx
        movw %sp, %si
        movb boot_drive, %dl
        pushw %ax
        movb $0x42, %ah
        call disk_call
        popw %ax
        sbbw %di, %di                   // the carry, kept over the stack's release
        addw $16, %sp
        testw %di, %di
        jnz read_failed
.Lnext_run:
        addw %bp, %ax
        subw %bp, %cx
        pushw %cx
        movb $9, %cl
        shlw %cl, %bp
        addw %bp, %bx
        popw %cx
        jmp .Lrun
.Lread_done:
        subw hidden_sectors, %ax
        popw %bp
        popw %di
        popw %si
        popw %dx
        ret

// find_file: looks up the 11-character name at DS:SI in the root directory. Carry set if it is
// not there; else the size in DX:AX and the first cluster in BX.
        .globl find_file
find_file:
        pushw %cx
        pushw %di
        movw $root, %bx
        movw root_entries, %cx
.Lroot_entry:
        cmpb $0, (%bx)
        je .Lnot_found                  // the end of the directory
        testb $0x18, 11(%bx)            // a volume label or a directory
        jnz .Lnext_entry
        pushw %si
        pushw %cx
        movw %bx, %di
        movw $11, %cx
        repe cmpsb
        popw %cx
        popw %si
        je .Lfound
.Lnext_entry:
        addw $32, %bx
        loop .Lroot_entry
.Lnot_found:
        stc
        jmp .Lfind_done
.Lfound:
        movw 28(%bx), %ax
        movw 30(%bx), %dx
        movw 26(%bx), %bx
        clc
.Lfind_done:
        popw %di
        popw %cx
        ret

// read_file: the file whose first cluster is BX and size AX (below 64 KiB) into BP:DI, whole
// sectors straight from the disk in runs, the last part of a sector through our sector buffer so
// that nothing is written past the file's end. The chain must stay on the disk, reach the file's
// end and end there; otherwise the boot stops, naming which. Leaves DI past the last byte.
        .globl read_file
read_file:
        testw %ax, %ax
        jz .Lfile_empty
        pushw %es
        movw %bp, %es
        movw %ax, bytes_left
        movw $0, run_count
.Lcluster:
        cmpw $end_of_chain, %bx
        jae .Lends_early
        cmpw $2, %bx
        jb .Lleaves_disk
        cmpw cluster_limit, %bx
        jae .Lleaves_disk
        movb sectors_per_cluster, %cl
        xorb %ch, %ch
        movw %bx, %ax
        decw %ax
        decw %ax
        mulw %cx
        addw data_start, %ax
.Lcluster_sector:
        cmpw $512, bytes_left
        jb .Llast_part
        call add_to_run
        subw $512, bytes_left
        jz .Lchain_read
        incw %ax
        loop .Lcluster_sector
        call next_cluster
        jmp .Lcluster
.Llast_part:
        call flush_run
        pushw %es
        pushw %bx
        xorw %bx, %bx
        movw %bx, %es
        movw $sector, %bx
        movw $1, %cx
        call read_sectors
        popw %bx
        popw %es
        movw bytes_left, %cx
        movw $sector, %si
        rep movsb
.Lchain_read:
        call flush_run
        call next_cluster
        cmpw $end_of_chain, %bx
        jb .Llonger
        popw %es
.Lfile_empty:
        ret
.Lends_early:
        movw $chain_short_text, %si
        jmp fail
.Lleaves_disk:
        movw $chain_outside_text, %si
        jmp fail
.Llonger:
        movw $chain_long_text, %si
        jmp fail

// add_to_run: sector AX to the run read next; a sector that does not follow the run reads the
// run first.
add_to_run:
        pushw %dx
        cmpw $0, run_count
        je .Lnew_run
        movw run_start, %dx
        addw run_count, %dx
        cmpw %ax, %dx
        je .Llonger_run
        call flush_run
.Lnew_run:
        movw %ax, run_start
.Llonger_run:
        incw run_count
        popw %dx
        ret

// flush_run: the run's sectors to ES:DI, DI past them.
flush_run:
        pushw %ax
        pushw %bx
        pushw %cx
        movw run_count, %cx
        jcxz .Lno_run
        movw run_start, %ax
        movw %di, %bx
        call read_sectors
        movw %bx, %di
        movw $0, run_count
.Lno_run:
        popw %cx
        popw %bx
        popw %ax
        ret

// next_cluster: BX the cluster after cluster BX (one on the disk), from the FAT: 12 bits at 1.5
// bytes a cluster.
next_cluster:
        pushw %ax
        pushw %cx
        pushw %si
        movw %bx, %si
        shrw $1, %si
        addw %bx, %si
        movw fat(%si), %ax
        testb $1, %bl
        jz .Leven_cluster
        movb $4, %cl
        shrw %cl, %ax
.Leven_cluster:
        andw $0x0FFF, %ax
        movw %ax, %bx
        popw %si
        popw %cx
        popw %ax
        ret

trace_drive_text:
        .asciz "boot: drive "
trace_geometry_text:
        .asciz "h, sectors a track "
trace_heads_text:
        .asciz "h, heads "
trace_end_text:
        .asciz "h\n"
trace_block_text:
        .asciz "h, block reads\n"
format_text:
        .asciz "VELDRANOX: this is not a VELDRANOX floppy."
chain_short_text:
        .asciz "VELDRANOX: a file on the disk is damaged (its cluster chain ends early)."
chain_outside_text:
        .asciz "VELDRANOX: a file on the disk is damaged (its cluster chain leaves the disk)."
chain_long_text:
        .asciz "VELDRANOX: a file on the disk is damaged (its cluster chain is too long)."

        .section .layer_bss, "aw", @nobits
block_reads:
        .byte 0
        .balign 2
track_sectors:
        .word 0
track_heads:
        .word 0
fat_start:
        .word 0
root_start:
        .word 0
root_sectors:
        .word 0
data_start:
        .word 0
cluster_limit:
        .word 0
bytes_left:
        .word 0
run_start:
        .word 0
run_count:
        .word 0
sector:
        .fill 512, 1, 0
fat:
        .fill fat_capacity_sectors * 512, 1, 0
root:
        .fill root_capacity_sectors * 512, 1, 0

        .section .note.GNU-stack, "", @progbits
