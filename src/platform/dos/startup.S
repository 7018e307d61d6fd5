# Start-up code of the DOS player and the memory helpers g++ calls on its
# own.  Assembled as 16-bit code; the C++ code is -m16 code, which runs in
# real mode but uses 32-bit operands: calls push 32-bit return addresses and
# return with a 32-bit ret.
#
# The MZ header (see player.ld) starts the program with CS = SS = the load
# segment, DS = ES = the PSP.  Code, data, BSS and stack share that one
# segment, so all pointers of the C++ code are offsets into it.
# SPDX-License-Identifier: GPL-3.0-or-later

        .code16

        .section .startup, "ax"
        .globl  _start
_start:
        # An 8086, 8088 or 286 cannot run the rest of the program, whose
        # C++ code uses 32-bit operands: find out with 16-bit instructions
        # only, from the flags register.  An 8086 keeps flag bits 12-15 set
        # whatever is popped into them; a 286 in real mode keeps bits 12-14
        # (IOPL and NT) clear.  Only a 386 or later can set them.
        pushfw
        popw    %ax
        movw    %ax, %cx                # the flags as they were
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      .Lolder_than_386
        movw    %cx, %ax
        orw     $0x7000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        pushw   %cx
        popfw
        testw   $0x7000, %ax
        jnz     .Lcpu_ok
.Lolder_than_386:
        # One line on DOS standard output (any adapter shows it, and it can
        # be redirected), then exit code 1.
        pushw   %cx
        popfw
        pushw   %cs
        popw    %ds
        movw    $NeedsCpuLine, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21
NeedsCpuLine:
        .ascii  "Lanterna needs a 386 or later.\r\n$"

.Lno_memory:
        # One line on DOS standard output, then exit code 8 (DOS's number
        # for too little memory).
        pushw   %cs
        popw    %ds
        movw    $NoMemoryLine, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C08, %ax
        int     $0x21
NoMemoryLine:
        .ascii  "Lanterna cannot run: DOS did not give it the memory its header asks for.\r\n$"

.Lcpu_ok:
        # The segment's BSS and stack lie after the loaded image, in memory
        # DOS gives the program only as the header asks: the image loaded low,
        # directly after the PSP, and the block big enough.  A header that has
        # DOS load the program high (minimum and maximum allocation 0) puts
        # them past the top of memory; one that asks for less leaves them in
        # memory DOS may hand out.  Either way the player ends at once, with
        # a line on standard output, before anything is put there.
        movw    %cs, %ax
        movw    %ds, %bx                # the PSP, kept in BX until BSS is clear
        movw    %bx, %dx
        addw    $0x10, %dx
        cmpw    %ax, %dx
        jne     .Lno_memory
        cli
        movw    %ax, %ss
        movl    $__lanterna_ld_stack_top, %esp  # upper half zero
        sti
        # Keep only what the image needs of the program's memory block, so
        # that int 21h AH=48h finds the rest; should the block be smaller, it
        # must grow to that.
        pushw   %bx
        movw    %bx, %es
        movw    $__lanterna_ld_memory_paragraphs, %bx
        movb    $0x4A, %ah
        int     $0x21
        popw    %bx
        jc      .Lno_memory
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld

        # Zero the BSS.
        movw    $__lanterna_ld_bss_start, %di
        movw    $__lanterna_ld_bss_size, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, LanternaPspSegment

        # Constructors of global objects, if the core ever has any.
        movw    $__lanterna_ld_init_array_start, %si
1:      cmpw    $__lanterna_ld_init_array_end, %si
        jae     2f
        calll   *(%si)
        addw    $4, %si
        jmp     1b
2:
        calll   _Z10PlayerMainv
        # PlayerMain ends the run itself; should it come back, end anyway.
        movw    $0x4CFF, %ax
        int     $0x21

        .section .data.LanternaPspSegment, "aw"
        .globl  LanternaPspSegment
        .balign 2
LanternaPspSegment:
        .word   0

# The helpers g++ calls on its own.  The C++ code is built with
# -mregparm=3: the first three arguments arrive in EAX, EDX and ECX, and
# EBX, ESI, EDI and EBP must be kept.  All pointers are offsets into the
# program's segment (ES = DS); counts stay below 64 KiB, so the 16-bit
# string instructions (CX, SI, DI) do.

# void* memcpy(void* dest, const void* source, size_t count)
        .section .text.memcpy, "ax"
        .globl  memcpy
memcpy:
        pushl   %esi
        pushl   %edi
        movl    %eax, %edi
        movl    %edx, %esi
        rep movsb
        popl    %edi
        popl    %esi
        retl

# void* memmove(void* dest, const void* source, size_t count)
        .section .text.memmove, "ax"
        .globl  memmove
memmove:
        pushl   %esi
        pushl   %edi
        movl    %eax, %edi
        movl    %edx, %esi
        cmpw    %si, %di
        jbe     1f
        # dest above source: copy from the end down.
        addw    %cx, %si
        addw    %cx, %di
        decw    %si
        decw    %di
        std
        rep movsb
        cld
        jmp     2f
1:      rep movsb
2:      popl    %edi
        popl    %esi
        retl

# void* memset(void* dest, int value, size_t count)
        .section .text.memset, "ax"
        .globl  memset
memset:
        pushl   %edi
        pushl   %eax
        movl    %eax, %edi
        movb    %dl, %al
        rep stosb
        popl    %eax
        popl    %edi
        retl

# int memcmp(const void* a, const void* b, size_t count)
        .section .text.memcmp, "ax"
        .globl  memcmp
memcmp:
        pushl   %esi
        pushl   %edi
        movl    %eax, %esi
        movl    %edx, %edi
        xorl    %eax, %eax
        jcxz    1f
        repe cmpsb
        je      1f
        movb    -1(%si), %al
        movzbl  -1(%di), %ecx
        subl    %ecx, %eax
1:      popl    %edi
        popl    %esi
        retl

        .section .note.GNU-stack, "", @progbits
