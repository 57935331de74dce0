// The interrupt handlers the program puts in place for its run.
//
// Each one saves every 32-bit register it may touch, sets DS (and ES and SS for the compiled code)
// to our segment, keeps DF clear, and runs the C++ callback on a stack of its own, since the
// interrupted code may be DOS or the BIOS on theirs. The keyboard and tick handlers then chain to
// the handler found before them, so every key still reaches the BIOS queue and the BIOS clock
// still runs. Both run with interrupts off until they chain, so they never nest and share one
// stack.

        .code16

// Runs the C++ function fn (no arguments) on the handler stack. DS is ours; AX is lost.
.macro CALL_ON_HANDLER_STACK fn
        movw %ss, .Lhandler_saved_ss
        movl %esp, .Lhandler_saved_esp
        movw %ds, %ax
        movw %ax, %es
        movw %ax, %ss
        movl $.Lhandler_stack_top, %esp
        cld
        calll \fn
        lssl .Lhandler_saved_esp, %esp
.endm

.macro SAVE_AND_TAKE_DS
        cli
        pushal
        pushw %ds
        pushw %es
        movw %cs, %ax
        movw %ax, %ds
.endm

.macro RESTORE
        popw %es
        popw %ds
        popal
.endm

        .section .text

// INT 09h: a key-down is any scan code without bit 7, other than the E0/E1 prefixes (and the
// controller's 00h overrun byte). The BIOS handler reads port 60h again after us.
        .globl dos_keyboard_handler
dos_keyboard_handler:
        SAVE_AND_TAKE_DS
        inb $0x60, %al
        testb $0x80, %al
        jnz .Lkeyboard_chain
        testb %al, %al
        jz .Lkeyboard_chain
        CALL_ON_HANDLER_STACK program_key_down
.Lkeyboard_chain:
        RESTORE
        ljmp *%cs:dos_previous_keyboard

// INT 1Ch: called by the BIOS clock handler on every tick.
        .globl dos_tick_handler
dos_tick_handler:
        SAVE_AND_TAKE_DS
        CALL_ON_HANDLER_STACK program_timer_tick
        RESTORE
        ljmp *%cs:dos_previous_tick

// INT 02h: the unit's error signal on the PC (the BIOS turns IRQ 13 into an NMI). An NMI with the
// unit's error summary bit clear is not ours and goes on to the previous handler. Otherwise the
// handler registered by the program gets the status word; it ends the run, so it runs with
// interrupts on (it may wait for a key) on a stack of its own.
        .globl dos_float_error_handler
dos_float_error_handler:
        SAVE_AND_TAKE_DS
        movw $0, .Lfloat_status
        fnstsw .Lfloat_status
        testb $0x80, .Lfloat_status
        jz .Lfloat_not_ours
        movzwl .Lfloat_status, %eax
        xorl %edx, %edx
        movl dos_float_error_callback, %ecx
        jmp .Lrun_fault
.Lfloat_not_ours:
        RESTORE
        ljmp *%cs:dos_previous_float_error

// INT 00h (divide error) and INT 04h (INTO overflow): dos_arithmetic_fault(vector, address)
// ends the run with the fatal report. The address is the offset the processor left on the
// interrupted stack, above what SAVE_AND_TAKE_DS pushed: the divide itself, or the instruction
// after INTO.
        .globl dos_divide_error_handler
dos_divide_error_handler:
        SAVE_AND_TAKE_DS
        xorl %eax, %eax
        jmp .Larithmetic_fault
        .globl dos_overflow_handler
dos_overflow_handler:
        SAVE_AND_TAKE_DS
        movl $4, %eax
.Larithmetic_fault:
        movw %sp, %bp
        movzwl 36(%bp), %edx
        movl $dos_arithmetic_fault, %ecx

// Runs the callback in ECX as fn(EAX, EDX) on the fault stack with interrupts on (the C++ code is
// compiled with -mregparm=3: the first two arguments in EAX and EDX, none on the stack); if it comes back, so does
// the interrupted code.
.Lrun_fault:
        movw %ss, .Lfault_saved_ss
        movl %esp, .Lfault_saved_esp
        movw %ds, %bx
        movw %bx, %es
        movw %bx, %ss
        movl $.Lfault_stack_top, %esp
        sti
        cld
        calll *%ecx
        cli
        lssl .Lfault_saved_esp, %esp
        RESTORE
        iret

// INT 23h (Ctrl+C): ignored, so that DOS never ends the run with our vectors still in place.
        .globl dos_break_handler
dos_break_handler:
        iret

// INT 24h (critical error): fail the call (DOS 3.1 and later) or ignore it (earlier DOS has no
// fail), rather than ask the user to abort.
        .globl dos_critical_error_handler
dos_critical_error_handler:
        movb %cs:dos_critical_error_answer, %al
        iret

        .section .data
        .globl dos_previous_keyboard, dos_previous_tick, dos_previous_float_error
        .globl dos_float_error_callback, dos_critical_error_answer
dos_previous_keyboard:
        .long 0
dos_previous_tick:
        .long 0
dos_previous_float_error:
        .long 0
dos_float_error_callback:
        .long 0
dos_critical_error_answer:
        .byte 0

        .section .bss
        .balign 4
.Lhandler_saved_esp:
        .long 0
.Lhandler_saved_ss:
        .word 0
        .balign 4
.Lfault_saved_esp:
        .long 0
.Lfault_saved_ss:
        .word 0
.Lfloat_status:
        .word 0
        .balign 16
        .space 512
.Lhandler_stack_top:
        .space 1024
.Lfault_stack_top:

        .section .note.GNU-stack, "", @progbits
