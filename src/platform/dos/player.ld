/* Linker script of the DOS player: one relocation-free MZ executable.
 *
 * File layout:    the 32-byte MZ header, then the load image (code, read-only
 *                 data, initialised data).  The whole file is the player
 *                 image, at most 25000 bytes: the show data starts there.
 * Memory layout:  one segment, CS = DS = ES = SS, offsets from 0:
 *                 code, read-only data, data, BSS, stack.  Everything must
 *                 fit below 0FFF0h, so that no offset the code forms can
 *                 pass 64 KiB.
 * The header is computed here from the layout: image size, the paragraphs
 * of BSS and stack as both minimum and maximum allocation, SS:SP and CS:IP
 * relative to the load segment, no relocations.
 * SPDX-License-Identifier: GPL-3.0-or-later
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__lanterna_ld_image_limit = 25000;
__lanterna_ld_stack_size = 0x1000;

SECTIONS
{
    /* Not loaded: placed outside the program's address space, first in
     * the file. */
    .mzheader 0x20000 : AT(0)
    {
        SHORT(0x5A4D)                                   /* "MZ" */
        SHORT(__lanterna_ld_file_size % 512)            /* bytes in the last page */
        SHORT((__lanterna_ld_file_size + 511) / 512)    /* 512-byte pages */
        SHORT(0)                                        /* relocations */
        SHORT(2)                                        /* header paragraphs */
        SHORT(__lanterna_ld_extra_paragraphs)           /* minimum allocation */
        SHORT(__lanterna_ld_extra_paragraphs)           /* maximum allocation */
        SHORT(0)                                        /* SS */
        SHORT(__lanterna_ld_stack_top)                  /* SP */
        SHORT(0)                                        /* checksum */
        SHORT(_start)                                   /* IP */
        SHORT(0)                                        /* CS */
        SHORT(0x1C)                                     /* relocation table */
        SHORT(0)                                        /* overlay */
        LONG(0)
    }
    __lanterna_ld_header_size = SIZEOF(.mzheader);

    .text 0 : AT(__lanterna_ld_header_size)
    {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    __lanterna_ld_text_end = .;

    .rodata : { *(.rodata .rodata.*) }

    .init_array :
    {
        __lanterna_ld_init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __lanterna_ld_init_array_end = .;
    }

    .data : { *(.data .data.*) }
    __lanterna_ld_image_end = .;
    __lanterna_ld_file_size = __lanterna_ld_header_size + __lanterna_ld_image_end;

    .bss (NOLOAD) :
    {
        __lanterna_ld_bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __lanterna_ld_bss_end = .;
    }
    __lanterna_ld_bss_size = __lanterna_ld_bss_end - __lanterna_ld_bss_start;

    __lanterna_ld_stack_bottom = ALIGN(16);
    __lanterna_ld_stack_top = __lanterna_ld_stack_bottom + __lanterna_ld_stack_size;

    /* Paragraphs after the loaded image: BSS and stack. */
    __lanterna_ld_extra_paragraphs =
        (__lanterna_ld_stack_top + 15) / 16 - (__lanterna_ld_image_end + 15) / 16;
    /* The program's whole block: the PSP, then the segment's used part. */
    __lanterna_ld_memory_paragraphs = 0x10 + (__lanterna_ld_stack_top + 15) / 16;

    /DISCARD/ :
    {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.debug*) *(.gnu.*) *(.interp .dynamic .dynsym .dynstr .hash)
        /* Linker-made tables of dynamic linking and ifuncs; empty here. */
        *(.got .got.plt .igot .igot.plt .plt .iplt .rel.* .rela.*)
    }
}

ASSERT(__lanterna_ld_file_size <= __lanterna_ld_image_limit,
       "LANTERNA-DOS: the player image exceeds 25000 bytes (the show data starts at offset 25000)")
ASSERT(__lanterna_ld_stack_top <= 0xFFF0,
       "LANTERNA-DOS: code, data, BSS and stack overflow the 64 KiB segment")
