// LAUNCH.COM's stand-in for INT 11h: the BIOS equipment word with bit 1 (floating-point unit
// fitted) cleared, so that the program started under it finds no unit.

        .code16
        .section .text
        .globl launch_equipment_handler
launch_equipment_handler:
        pushfw
        lcall *%cs:launch_previous_equipment
        andw $0xFFFD, %ax
        iret

        .section .data
        .globl launch_previous_equipment
launch_previous_equipment:
        .long 0

// LAUNCH.COM's INT 09h hook, below the program's own (which passes every key on): at each key-down
// in colour text mode, a SCRDUMP-style picture of the screen (header, then 80x25 cells) as it
// stands while the program waits for that key, for up to launch_key_shot_slots keys.

        .equ shot_bytes, 8 + 80 * 25 * 2
        .equ launch_key_shot_slots, 6

        .section .text
        .globl launch_key_handler
launch_key_handler:
        pushw %ax
        inb $0x60, %al
        cmpb $0xE0, %al
        jae .Lchain
        testb $0x80, %al
        jnz .Lchain
        pushw %ds
        pushw %es
        pushw %si
        pushw %di
        pushw %cx
        pushw %bx
        movw %cs, %ax
        movw %ax, %es
        movw %cs:launch_key_shot_count, %ax
        cmpw $launch_key_shot_slots, %ax
        jae .Lshot_done
        movw $0x40, %bx
        movw %bx, %ds
        cmpb $0x03, 0x49
        jne .Lshot_done
        imulw $shot_bytes, %ax, %ax
        addw $launch_key_shots, %ax
        movw %ax, %di
        cld
        movw $0x4453, %ax              // "SD"
        stosw
        movb 0x49, %al                 // mode
        movb 0x4A, %ah                 // columns
        stosw
        movb 0x62, %bl                 // active page
        xorb %bh, %bh
        shlw %bx
        movb 0x84, %al                 // rows less one
        movb 0x51(%bx), %ah            // cursor row
        stosw
        movb 0x50(%bx), %al            // cursor column
        movb 0x62, %ah
        stosw
        movw 0x4E, %si
        movw $0xB800, %ax
        movw %ax, %ds
        movw $80 * 25, %cx
        rep movsw
        incw %cs:launch_key_shot_count
.Lshot_done:
        popw %bx
        popw %cx
        popw %di
        popw %si
        popw %es
        popw %ds
.Lchain:
        popw %ax
        ljmp *%cs:launch_previous_keyboard

        .section .data
        .globl launch_previous_keyboard
launch_previous_keyboard:
        .long 0
        .globl launch_key_shot_count
launch_key_shot_count:
        .word 0

        .section .bss
        .globl launch_key_shots
launch_key_shots:
        .space shot_bytes * launch_key_shot_slots

        .section .note.GNU-stack, "", @progbits
