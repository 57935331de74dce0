// The resident layer's start: loads VELDRNX.COM and starts it as DOS would, with no DOS.
//
// Loaded by the boot sector at 0000:0600h, it reads the disk through the FAT12 reader
// (fat12.S): ENV.TXT (optional, NAME=VALUE lines) and VELDRNX.COM from the root directory. It
// checks the program against the seal the image was made with (its size and CRC-32), builds an
// environment block and a PSP at 1000h:0000h as DOS 5 would, hooks INT 20h and 21h (the DOS
// services, dos_services.S) and starts the program at 1000h:0100h with the registers DOS sets.
// The disk is only read.
//
// 8086 code throughout: on an older processor the program's own refusal must still run. The
// layer runs in segment 0 (its offsets are linear addresses); it never names a 32-bit register.
//
// Emulators for the tests: when port E9h reads back E9h (the debug port of QEMU and Bochs), the
// layer writes a trace of what it did there. Nothing else is written to any port.

        .code16
        .arch i8086

        .set program_segment, 0x1000
        .set program_start, 0x0100
        .set largest_program, 0xFF00    // what DOS loads of a .COM file
        .set env_capacity, 2048         // ENV.TXT and the program's name after it
        .set least_memory_kib, 128      // the program's 64 KiB segment, and ours below it

        .section .layer, "ax"
        .globl layer_start, layer_entry
layer_start:
        // The seal, written by the image script (make_image.sh) at the image's byte 512: the
        // size and the CRC-32 of the VELDRNX.COM the disk was made with.
program_seal_size:
        .word 0
program_seal_crc:
        .word 0, 0
layer_entry:
        // Zero our data, keep the vectors as the BIOS left them, look for the emulators' port.
        movw $__layer_bss_start, %di
        movw $__layer_bss_end, %cx
        subw %di, %cx
        xorb %al, %al
        rep stosb
        xorw %si, %si
        movw $boot_vectors, %di
        movw $512, %cx
        rep movsw
        inb $0xE9, %al
        cmpb $0xE9, %al
        jne .Lno_trace
        movb $1, tracing
.Lno_trace:
        movw $trace_boot_text, %si
        call trace_text
        movw $loading_text, %si
        call print_text

        int $0x12                       // the memory below 640 KiB, in KiB
        cmpw $least_memory_kib, %ax
        jae .Lmemory_ok
        movw $memory_text, %si
        jmp fail
.Lmemory_ok:
        movb $6, %cl
        shlw %cl, %ax                   // paragraphs
        movw %ax, memory_top

        call open_disk

        // The environment: ENV.TXT's lines, then the count word and the program's name.
        movw $env_name, %si
        call find_file
        jc .Lno_env
        testw %dx, %dx
        jnz .Lenv_too_large
        cmpw $env_capacity - program_path_length - 5, %ax  // the entries, the end, the name
        ja .Lenv_too_large
        movw %ds, %bp
        movw $env_file, %di
        call read_file
        call build_environment
        jmp .Lenv_done
.Lenv_too_large:
        movw $env_size_text, %si
        jmp fail
.Lno_env:
        movw $environment, %di
.Lenv_done:
        xorw %ax, %ax
        stosb                           // the empty entry that ends the block
        incw %ax
        stosw                           // one string follows: the program's own path
        movw $program_path, %si
        movw $program_path_length + 1, %cx
        rep movsb

        // The program, at 1000h:0100h, and only the one the disk was made with.
        movw $program_name, %si
        call find_file
        jnc .Lprogram_found
        movw $missing_text, %si
        jmp fail
.Lprogram_found:
        testw %dx, %dx
        jnz .Lprogram_too_large
        testw %ax, %ax
        jz .Lprogram_too_large
        cmpw $largest_program, %ax
        jbe .Lprogram_size_ok
.Lprogram_too_large:
        movw $size_text, %si
        jmp fail
.Lprogram_size_ok:
        movw %ax, program_size
        movw $program_segment, %bp
        movw $program_start, %di
        call read_file
        call check_program
        call build_psp

        // INT 20h and 21h are ours from here on.
        cli
        movw $int20_handler, 0x20 * 4
        movw %cs, 0x20 * 4 + 2
        movw $int21_handler, 0x21 * 4
        movw %cs, 0x21 * 4 + 2
        movw $program_segment, %ax
        movw %ax, %ds
        movw %ax, %es
        movw %ax, %ss
        xorw %sp, %sp
        sti
        xorw %ax, %ax
        pushw %ax                       // a RET from the program lands on PSP:0000h, INT 20h
        xorw %bx, %bx
        movw $0x00FF, %cx
        movw %ax, %dx
        movw %ax, %si
        movw %ax, %di
        movw %ax, %bp
        ljmp $program_segment, $program_start

// fail: what stops the boot (DS:SI), traced, then the way to go on. Every refusal of the layer
// ends here.
        .globl fail
fail:
        pushw %si
        movw $stop_trace_text, %si
        call trace_text
        popw %si
        pushw %si
        call trace_text
        movw $newline_text, %si
        call trace_text
        popw %si
        jmp boot_fail

// check_program: the program as loaded against the seal: its size, then its CRC-32 (traced, so
// that the tests see the file's own bytes run). A difference stops the boot.
check_program:
        movw $trace_program_text, %si
        call trace_text
        movw program_size, %ax
        call trace_word
        movw $trace_crc_text, %si
        call trace_text
        pushw %ds
        movw $program_segment, %bx
        movw %bx, %ds
        movw $program_start, %si
        movw %cs:program_size, %cx
        movw $0xFFFF, %ax
        movw %ax, %dx
.Lcrc_byte:
        xorb (%si), %al
        incw %si
        movb $8, %bl
.Lcrc_bit:
        shrw $1, %dx
        rcrw $1, %ax
        jnc .Lcrc_no_xor
        xorw $0xEDB8, %dx               // the reflected polynomial EDB88320h
        xorw $0x8320, %ax
.Lcrc_no_xor:
        decb %bl
        jnz .Lcrc_bit
        loop .Lcrc_byte
        popw %ds
        notw %ax
        notw %dx
        pushw %ax
        movw %dx, %ax
        call trace_word
        popw %ax
        call trace_word
        movw $newline_text, %si
        call trace_text
        cmpw program_seal_crc, %ax
        jne .Ldamaged
        cmpw program_seal_crc + 2, %dx
        jne .Ldamaged
        movw program_size, %ax
        cmpw program_seal_size, %ax
        jne .Ldamaged
        ret
.Ldamaged:
        movw $damaged_text, %si
        jmp fail

// build_environment: ENV.TXT (env_file, DI past its end) as entries at `environment`: one entry a
// line, the line ends (CR, LF, NUL) dropped, lines without "=" and empty ones left out, the text
// ending at a Ctrl+Z. Leaves DI past the last entry.
build_environment:
        movw %di, %dx                   // the end of the file
        movw $env_file, %si
        movw $environment, %di
.Lline:
        movw %di, %bx                   // the entry's start
        xorb %ah, %ah                   // an "=" seen
.Lline_byte:
        cmpw %dx, %si
        jae .Lline_end
        lodsb
        cmpb $0x1A, %al
        je .Lenv_text_end
        cmpb $0x0D, %al
        je .Lline_end
        cmpb $0x0A, %al
        je .Lline_end
        testb %al, %al
        je .Lline_end
        cmpb $'=', %al
        jne .Lkeep_byte
        movb $1, %ah
.Lkeep_byte:
        stosb
        jmp .Lline_byte
.Lenv_text_end:
        movw %dx, %si
.Lline_end:
        testb %ah, %ah
        jz .Ldrop_line
        xorb %al, %al
        stosb
        jmp .Lnext_line
.Ldrop_line:
        movw %bx, %di
.Lnext_line:
        cmpw %dx, %si
        jb .Lline
        ret

// build_psp: the program segment prefix at 1000h:0000h, as DOS builds it for a .COM file.
build_psp:
        movw $program_segment, %ax
        movw %ax, %es
        xorw %di, %di
        movw $128, %cx
        xorw %ax, %ax
        rep stosw
        movw $0x20CD, %es:0x00          // INT 20h
        movw memory_top, %ax
        movw %ax, %es:0x02              // the first segment past the program's memory
        movw $0x22 * 4, %si             // INT 22h, 23h and 24h as the program found them
        movw $0x0A, %di
        movw $6, %cx
        rep movsw
        movw $program_segment, %es:0x16 // its own parent
        movw $0x0101, %es:0x18          // handles 0-2 the console, 3 and 4 closed
        movw $0xFF01, %es:0x1A
        movw $0xFFFF, %es:0x1C
        movw $20, %es:0x32              // the handle table's size and place
        movw $0x18, %es:0x34
        movw $program_segment, %es:0x36
        movw $environment, %ax
        movb $4, %cl
        shrw %cl, %ax
        movw %ax, %es:0x2C
        movw $0x21CD, %es:0x50          // INT 21h, RETF
        movb $0xCB, %es:0x52
        movw $0x5D, %di                 // two empty FCBs
        movb $11, %cl
        movb $' ', %al
        rep stosb
        movw $0x6D, %di
        movb $11, %cl
        rep stosb
        movb $0x0D, %es:0x81            // an empty command tail
        xorw %ax, %ax
        movw %ax, %es
        ret

// The trace: only when the emulators' port answered. Each keeps every register (trace_text
// advances SI).
        .globl trace_text, trace_word, trace_byte, trace_char
trace_text:
        pushw %ax
.Ltrace_text_byte:
        movb %cs:(%si), %al
        incw %si
        testb %al, %al
        jz .Ltrace_text_done
        call trace_char
        jmp .Ltrace_text_byte
.Ltrace_text_done:
        popw %ax
        ret

trace_word:
        xchgb %al, %ah
        call trace_byte
        xchgb %al, %ah
trace_byte:
        pushw %ax
        pushw %cx
        movb $4, %cl
        pushw %ax
        shrb %cl, %al
        call trace_digit
        popw %ax
        call trace_digit
        popw %cx
        popw %ax
        ret

trace_digit:
        pushw %ax
        andb $0x0F, %al
        addb $'0', %al
        cmpb $'9', %al
        jbe .Ldigit
        addb $'A' - '9' - 1, %al
.Ldigit:
        call trace_char
        popw %ax
        ret

trace_char:
        cmpb $0, %cs:tracing
        je .Lno_port
        outb %al, $0xE9
.Lno_port:
        ret

env_name:
        .ascii "ENV     TXT"
program_name:
        .ascii "VELDRNX COM"
program_path:
        .asciz "A:\\VELDRNX.COM"
        .set program_path_length, . - program_path - 1
loading_text:
        .asciz "VELDRANOX: loading VELDRNX.COM from the disk...\r\n"
memory_text:
        .asciz "VELDRANOX: this machine has less than 128 KiB of memory."
env_size_text:
        .asciz "VELDRANOX: ENV.TXT is too large (2 KiB at most)."
missing_text:
        .asciz "VELDRANOX: VELDRNX.COM is not on the disk."
size_text:
        .asciz "VELDRANOX: VELDRNX.COM is empty or too large for DOS to load."
damaged_text:
        .asciz "VELDRANOX: VELDRNX.COM on this disk is damaged."
trace_boot_text:
        .asciz "boot: layer started\n"
trace_program_text:
        .asciz "boot: VELDRNX.COM "
trace_crc_text:
        .asciz " bytes, CRC-32 "

        .section .layer_bss, "aw", @nobits
        .globl tracing, memory_top
tracing:
        .byte 0
        .balign 2
memory_top:
        .word 0
program_size:
        .word 0
        .globl boot_vectors
boot_vectors:
        .fill 1024, 1, 0
        .balign 16
environment:
        .fill env_capacity, 1, 0
env_file:
        .fill env_capacity, 1, 0

        .section .note.GNU-stack, "", @progbits
