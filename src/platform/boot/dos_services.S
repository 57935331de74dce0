// The resident layer's DOS services: INT 20h and the INT 21h functions VELDRNX.COM calls,
// answered from the BIOS alone (the console through INT 10h and 16h, the vectors, the memory
// block, the DOS version, Ctrl+Break checking), and the program's end: every vector as the BIOS
// left it, the restart line, and a restart on a key as Ctrl+Alt+Del makes it.
//
// 8086 code. The handlers reach their data through CS (segment 0) and keep every register they do
// not answer in, upper halves included (the layer never names a 32-bit register).

        .code16
        .arch i8086

        .set program_segment, 0x1000
        .set line_capacity, 128         // one line typed at standard input
        .set bios_active_page, 0x462
        .set device_info_console, 0x80D3
        .set error_invalid_function, 1
        .set error_invalid_handle, 6
        .set error_not_enough_memory, 8
        .set error_invalid_block, 9
        .set carry_flag, 0x01
        .set zero_flag, 0x40

        .section .layer, "ax"
        .globl int20_handler, int21_handler
// The handlers. INT 21h takes the function in AH; everything not answered is kept.
int20_handler:
        xorb %al, %al
        jmp terminate

int21_handler:
        sti
        cld
        pushw %bp
        movw %sp, %bp                   // 2(%bp) IP, 4(%bp) CS, 6(%bp) FLAGS
        andb $~carry_flag, 6(%bp)
        cmpb $0x02, %ah
        je .Lfunction_02
        cmpb $0x06, %ah
        je .Lfunction_06
        cmpb $0x09, %ah
        je .Lfunction_09
        cmpb $0x25, %ah
        je .Lfunction_25
        cmpb $0x30, %ah
        je .Lfunction_30
        cmpb $0x33, %ah
        je .Lfunction_33
        cmpb $0x35, %ah
        je .Lfunction_35
        cmpb $0x3F, %ah
        je .Lfunction_3F
        cmpb $0x40, %ah
        je .Lfunction_40
        cmpb $0x44, %ah
        je .Lfunction_44
        cmpb $0x4A, %ah
        je .Lfunction_4A
        cmpb $0x4C, %ah
        je terminate
        testb %ah, %ah
        jz .Lfunction_00
        // Anything else: "invalid function", the registers otherwise untouched.
        pushw %si
        movw $trace_unknown_text, %si
        call trace_text
        call trace_word
        movw $newline_text, %si
        call trace_text
        popw %si
        movw $error_invalid_function, %ax
        jmp .Lfail_call

.Lfunction_00:                          // the old way out, exit code 0
        xorb %al, %al
        jmp terminate

.Lfunction_02:                          // DL to the console
        pushw %ax
        movb %dl, %al
        call console_byte
        popw %ax
        movb %dl, %al
        jmp .Ldone

.Lfunction_06:                          // DL to the console; DL = FFh reads a key if one waits
        cmpb $0xFF, %dl
        jne .Lfunction_02
        andb $~zero_flag, 6(%bp)
        movb %cs:pending_scan, %al      // the second half of an extended key
        testb %al, %al
        jz .Lpoll_key
        movb $0, %cs:pending_scan
        jmp .Ldone
.Lpoll_key:
        movb $0x01, %ah
        int $0x16
        jz .Lno_key
        xorb %ah, %ah
        int $0x16
        call key_character
        movb $0x06, %ah
        jmp .Ldone
.Lno_key:
        orb $zero_flag, 6(%bp)
        movw $0x0600, %ax
        jmp .Ldone

.Lfunction_09:                          // the text at DS:DX up to "$"
        pushw %si
        movw %dx, %si
.Lstring_byte:
        lodsb
        cmpb $'$', %al
        je .Lstring_end
        call console_byte
        jmp .Lstring_byte
.Lstring_end:
        popw %si
        jmp .Ldone

.Lfunction_25:                          // vector AL := DS:DX
        pushw %bx
        pushw %es
        call vector_slot
        cli
        movw %dx, %es:(%bx)
        movw %ds, %es:2(%bx)
        sti
        popw %es
        popw %bx
        jmp .Ldone

.Lfunction_35:                          // ES:BX := vector AL
        call vector_slot
        lesw %es:(%bx), %bx
        jmp .Ldone

.Lfunction_30:                          // DOS 5.00, OEM 00h, no serial number
        movw $0x0005, %ax
        xorw %bx, %bx
        xorw %cx, %cx
        jmp .Ldone

.Lfunction_33:                          // Ctrl+Break checking and the boot drive
        cmpb $0x00, %al
        je .Lget_break
        cmpb $0x01, %al
        je .Lset_break
        cmpb $0x05, %al
        je .Lboot_drive
        cmpb $0x06, %al
        je .Ltrue_version
        movb $0xFF, %al
        jmp .Ldone
.Lget_break:
        movb %cs:break_checking, %dl
        jmp .Ldone
.Lset_break:
        movb %dl, %cs:break_checking
        andb $1, %cs:break_checking
        jmp .Ldone
.Lboot_drive:
        movb $1, %dl                    // A:
        jmp .Ldone
.Ltrue_version:
        movw $0x0005, %bx
        xorw %dx, %dx
        jmp .Ldone

.Lfunction_3F:                          // read: handles 0-2 are the console, a line at a time
        call console_handle
        jc .Lfail_call
        call read_line
        jmp .Ldone

.Lfunction_40:                          // write: handles 0-2 are the console (traced in hex)
        call console_handle
        jc .Lfail_call
        pushw %si
        pushw %cx
        movw $trace_write_text, %si
        call trace_text
        movw %dx, %si
        jcxz .Lwritten
.Lwrite_byte:
        lodsb
        call console_byte
        call trace_byte
        loop .Lwrite_byte
.Lwritten:
        movw $newline_text, %si
        call trace_text
        popw %cx
        popw %si
        movw %cx, %ax
        jmp .Ldone

.Lfunction_44:                          // device information of handles 0-2
        call console_handle
        jc .Lfail_call
        cmpb $0x00, %al
        je .Lget_device
        cmpb $0x01, %al
        je .Ldone                       // set device information: nothing to keep
        movw $error_invalid_function, %ax
        jmp .Lfail_call
.Lget_device:
        movw $device_info_console, %dx
        jmp .Ldone

.Lfunction_4A:                          // resize the program's block: all memory is its own
        pushw %ax
        movw %es, %ax
        cmpw $program_segment, %ax
        popw %ax
        je .Lresize
        movw $error_invalid_block, %ax
        jmp .Lfail_call
.Lresize:
        pushw %ax
        movw %cs:memory_top, %ax
        subw $program_segment, %ax
        cmpw %ax, %bx
        jbe .Lresized
        movw %ax, %bx
        popw %ax
        movw $error_not_enough_memory, %ax
        jmp .Lfail_call
.Lresized:
        popw %ax
        jmp .Ldone

.Lfail_call:
        orb $carry_flag, 6(%bp)
.Ldone:
        popw %bp
        iret

// vector_slot: ES:BX the place of vector AL in the table at 0000:0000h. Keeps AX.
vector_slot:
        pushw %ax
        xorb %ah, %ah
        shlw $1, %ax
        shlw $1, %ax
        movw %ax, %bx
        xorw %ax, %ax
        movw %ax, %es
        popw %ax
        ret

// console_handle: carry clear for handles 0-2 (BX); else carry set and AX "invalid handle".
console_handle:
        cmpw $2, %bx
        jbe .Lis_console
        movw $error_invalid_handle, %ax
        stc
        ret
.Lis_console:
        clc
        ret

// key_character: a key from INT 16h (AX) as DOS hands it out: its character, or 00h with the scan
// code kept for the next read.
key_character:
        cmpb $0xE0, %al
        jne .Lnot_e0
        testb %ah, %ah
        jz .Lnot_e0
        xorb %al, %al
.Lnot_e0:
        testb %al, %al
        jnz .Lkey_done
        movb %ah, %cs:pending_scan
.Lkey_done:
        ret

// read_line: up to CX bytes of the line typed at the console into DS:DX, AX the count. A line is
// read with echo and Backspace, ended by Enter, and handed out with CR LF; what a short read
// leaves is the next read's.
read_line:
        pushw %bx
        pushw %cx
        pushw %si
        pushw %di
        pushw %es
        movw %cs:line_left, %si
        testw %si, %si
        jnz .Lhand_out
        xorw %si, %si
.Ltype:
        xorb %ah, %ah
        int $0x16
        cmpb $0x0D, %al
        je .Lline_typed
        cmpb $0x08, %al
        je .Lrub_out
        cmpb $' ', %al
        jb .Ltype
        cmpb $0xE0, %al
        je .Ltype
        cmpw $line_capacity - 2, %si
        jae .Ltype
        movb %al, %cs:line(%si)
        incw %si
        call console_byte
        jmp .Ltype
.Lrub_out:
        testw %si, %si
        jz .Ltype
        decw %si
        movw $rub_out_text, %bx
        call console_text
        jmp .Ltype
.Lline_typed:
        movw $0x0A0D, %cs:line(%si)
        incw %si
        incw %si
        movw $newline_text, %bx
        call console_text
        movw %si, %cs:line_left
        movw $line, %cs:line_next
.Lhand_out:
        cmpw %si, %cx
        jbe .Lcount
        movw %si, %cx
.Lcount:
        subw %cx, %cs:line_left
        movw %ds, %ax
        movw %ax, %es
        movw %dx, %di
        movw %cs:line_next, %si
        pushw %ds
        pushw %cs
        popw %ds
        pushw %cx
        rep movsb
        popw %ax
        popw %ds
        movw %si, %cs:line_next
        popw %es
        popw %di
        popw %si
        popw %cx
        popw %bx
        ret

// console_text: the zero-ended text at CS:BX on the console.
console_text:
        pushw %ax
.Lconsole_text_byte:
        movb %cs:(%bx), %al
        testb %al, %al
        jz .Lconsole_text_done
        call console_byte
        incw %bx
        jmp .Lconsole_text_byte
.Lconsole_text_done:
        popw %ax
        ret

// console_byte: AL on the screen as DOS's console shows it (INT 10h/0Eh on the active page, light
// grey in graphics modes). Keeps every register.
console_byte:
        pushw %ax
        pushw %bx
        pushw %ds
        xorw %bx, %bx
        movw %bx, %ds
        movb bios_active_page, %bh
        movb $0x07, %bl
        movb $0x0E, %ah
        int $0x10
        popw %ds
        popw %bx
        popw %ax
        ret

// terminate: the program's end, exit code AL. Our own stack and data again, every vector (all 256)
// as the BIOS left it, the keys the program left queued dropped (traced), then the restart line on
// a fresh line below what the program left, and a restart on a key.
terminate:
        cli
        xorw %bx, %bx
        movw %bx, %ss
        movw $0x7C00, %sp
        movw %bx, %ds
        movw %bx, %es
        cld
        movw $boot_vectors, %si
        xorw %di, %di
        movw $512, %cx
        rep movsw
        sti
        movw $trace_exit_text, %si
        call trace_text
        call trace_byte
        movw $trace_keys_text, %si
        call trace_text
.Lqueued_key:
        movb $0x01, %ah
        int $0x16
        jz .Lkeys_done
        xorb %ah, %ah
        int $0x16
        xchgb %al, %ah                  // character then scan code
        pushw %ax
        movb $' ', %al
        call trace_char
        popw %ax
        call trace_word
        jmp .Lqueued_key
.Lkeys_done:
        movw $newline_text, %si
        call trace_text
        movw $restart_trace_text, %si
        call trace_text
        jmp boot_restart

rub_out_text:
        .asciz "\b \b"
trace_unknown_text:
        .asciz "boot: INT 21h AX="
trace_write_text:
        .asciz "boot: write "
trace_exit_text:
        .asciz "boot: exit "
trace_keys_text:
        .asciz ", keys left"
restart_trace_text:
        .asciz "boot: waiting for a key to restart\n"

        .section .layer_bss, "aw", @nobits
break_checking:
        .byte 0
pending_scan:
        .byte 0
        .balign 2
line_left:
        .word 0
line_next:
        .word 0
line:
        .fill line_capacity, 1, 0

        .section .note.GNU-stack, "", @progbits
