// The floppy's boot sector: loads the resident layer from the sectors that follow it (cylinder 0,
// head 0, from sector 2: the same sectors on any drive's geometry) in one read, and jumps to it.
// It also holds what the layer shares with it: the BIOS disk call with its retries, the screen
// text, and the way a boot ends (the reason, the restart line, a key, a restart as Ctrl+Alt+Del
// makes it). 8086 code, so that an older processor still reaches the program's own refusal.
//
// The BIOS parameter block (bytes 3 to 61) is the one the FAT formatter wrote: the image script
// keeps it and puts only our code around it; the layer checks it before it reads the disk by it.

        .code16
        .arch i8086

        .set bios_active_page, 0x462
        .set bios_reset_flag, 0x472
        .set warm_boot, 0x1234
        .set keyboard_status, 0x64      // the keyboard controller's status and command port
        .set pulse_reset_line, 0xFE

        .section .boot, "ax"
        .globl boot_start
boot_start:
        jmp .Lboot_code
        nop
        .fill 0x3E - 3, 1, 0

.Lboot_code:
        cli
        xorw %ax, %ax
        movw %ax, %ds
        movw %ax, %es
        movw %ax, %ss
        movw $0x7C00, %sp
        sti
        cld
        ljmp $0, $.Lflat                // CS = 0 too: some BIOSes enter at 07C0h:0000h
.Lflat:
        movb %dl, boot_drive
        movw $layer_read_call, %ax      // AH 02h, AL the layer's sectors (boot.ld)
        movw $0x0002, %cx               // cylinder 0, sector 2
        xorb %dh, %dh                   // head 0, DL the boot drive
        movw $layer_start, %bx
        call disk_call
        jnc layer_entry
        // The layer could not be read: traced here, as the layer traces its own stops.
        movw $disk_error_text, %si
        inb $0xE9, %al
        cmpb $0xE9, %al
        jne boot_fail
        pushw %si
        movw $stop_trace_text, %si
        call port_text
        popw %si
        pushw %si
        call port_text
        movb $'\n', %al
        outb %al, $0xE9
        popw %si
        jmp boot_fail

// port_text: the zero-ended text at DS:SI to the emulators' port E9h.
port_text:
        lodsb
        testb %al, %al
        jz .Lport_done
        outb %al, $0xE9
        jmp port_text
.Lport_done:
        ret

// disk_call: INT 13h with the registers as given (a read: AH 02h, or 42h with DS:SI), and after a
// failure the drive reset (AH 00h, DL the drive) and the same call again, five tries in all (a
// floppy motor spinning up fails the first reads). Carry set when the fifth failed. Keeps every
// register but AX (the BIOS's answer).
        .globl disk_call
disk_call:
        pushw %di
        movw $5, %di
.Ldisk_try:
        pushw %ax
        int $0x13
        jnc .Ldisk_done
        xorb %ah, %ah
        int $0x13
        popw %ax
        decw %di
        jnz .Ldisk_try
        popw %di
        stc
        ret
.Ldisk_done:
        popw %di                        // the call's AX, no longer needed
        popw %di
        ret

// print_text: the zero-ended text at DS:SI on the screen, through the BIOS (INT 10h/0Eh, on the
// active page). Keeps every register but SI.
        .globl print_text
print_text:
        pushw %ax
        pushw %bx
.Lprint_next:
        lodsb
        testb %al, %al
        jz .Lprint_done
        movb $0x0E, %ah
        movb bios_active_page, %bh
        movb $0x07, %bl
        int $0x10
        jmp .Lprint_next
.Lprint_done:
        popw %bx
        popw %ax
        ret

// fresh_line: CR LF, unless the cursor stands at a line's start. Keeps every register.
        .globl fresh_line
fresh_line:
        pushw %ax
        pushw %bx
        pushw %cx
        pushw %dx
        pushw %si
        movb bios_active_page, %bh
        movb $0x03, %ah
        int $0x10
        testb %dl, %dl
        jz .Lat_line_start
        movw $newline_text, %si
        call print_text
.Lat_line_start:
        popw %si
        popw %dx
        popw %cx
        popw %bx
        popw %ax
        ret

// boot_fail: the reason at DS:SI on a line of its own, then boot_restart: the restart line below
// what the screen shows, and on a key the restart. Keys typed before the line was shown do not
// count.
        .globl boot_fail, boot_restart
boot_fail:
        call fresh_line
        call print_text
boot_restart:
        call fresh_line
        movw $restart_text, %si
        call print_text
.Ldrop_key:
        movb $0x01, %ah
        int $0x16
        jz .Lwait_key
        xorb %ah, %ah
        int $0x16
        jmp .Ldrop_key
.Lwait_key:
        xorb %ah, %ah
        int $0x16
        // As Ctrl+Alt+Del: the BIOS's warm-boot flag, then a reset of the processor through the
        // keyboard controller's reset line (an AT's; a BIOS's own start-up can fault when merely
        // jumped to), so that the BIOS starts over and sets up the hardware the program used
        // (INT 19h would not). A PC without that line goes on to the processor's reset vector.
        movw $warm_boot, bios_reset_flag
        xorw %cx, %cx
.Lcontroller_busy:
        inb $keyboard_status, %al
        testb $0x02, %al                // its input buffer still full
        loopnz .Lcontroller_busy
        movb $pulse_reset_line, %al
        outb %al, $keyboard_status
        xorw %cx, %cx
.Lreset_wait:
        loop .Lreset_wait
        ljmp $0xFFFF, $0x0000

        .globl disk_error_text, restart_text, newline_text, stop_trace_text
disk_error_text:
        .asciz "VELDRANOX: the disk cannot be read."
restart_text:
        .asciz "Remove the disk and press a key to restart.\r\n"
newline_text:
        .asciz "\r\n"
stop_trace_text:
        .asciz "boot: stopped: "
        .globl boot_drive
boot_drive:
        .byte 0

        .org 510
        .byte 0x55, 0xAA

        .section .note.GNU-stack, "", @progbits
