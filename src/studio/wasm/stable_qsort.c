/* qsort for the studio's libimagequant: the merge sort of the system's C
 * library (GNU libc's msort, its qsort for arrays of any size the command
 * sorts), the same halves merged with the same comparisons, so that the
 * palettes come out in the command's order.  The WebAssembly C library's
 * qsort (musl's smoothsort) put entries of the same popularity
 * (libimagequant's sort_palette, whose comparison never says "equal") in
 * another order.  The library's files are compiled with
 * -Dqsort=lanterna_stable_qsort.
 *
 * SPDX-License-Identifier: GPL-3.0-or-later */
#include <stdlib.h>
#include <string.h>

void lanterna_stable_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

static void merge_sort(unsigned char* items, unsigned char* scratch, size_t count, size_t size,
                       int (*compare)(const void*, const void*))
{
    if (count < 2) return;
    size_t half = count / 2;
    merge_sort(items, scratch, half, size, compare);
    merge_sort(items + half * size, scratch, count - half, size, compare);
    size_t left = 0, right = half, out = 0;
    while (left < half && right < count) {
        /* The left one when the comparison says it comes first or with the
         * right one, as GNU libc's msort asks: a comparison that never says
         * "equal" (libimagequant's compare_popularity) then orders equal
         * elements as there. */
        if (compare(items + left * size, items + right * size) <= 0) {
            memcpy(scratch + out * size, items + left * size, size);
            ++left;
        } else {
            memcpy(scratch + out * size, items + right * size, size);
            ++right;
        }
        ++out;
    }
    memcpy(scratch + out * size, items + left * size, (half - left) * size);
    out += half - left;
    memcpy(scratch + out * size, items + right * size, (count - right) * size);
    memcpy(items, scratch, count * size);
}

void lanterna_stable_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*))
{
    if (count < 2 || size == 0) return;
    unsigned char* scratch = malloc(count * size);
    if (scratch) {
        merge_sort(base, scratch, count, size, compare);
        free(scratch);
        return;
    }
    /* No room: an insertion sort, one element aside (not GNU libc's order
     * for a comparison that never says "equal"). */
    unsigned char *items = base, held[256];
    unsigned char* aside = size <= sizeof held ? held : NULL;
    if (!aside) abort();
    for (size_t i = 1; i < count; ++i) {
        memcpy(aside, items + i * size, size);
        size_t j = i;
        for (; j > 0 && compare(aside, items + (j - 1) * size) < 0; --j)
            memcpy(items + j * size, items + (j - 1) * size, size);
        memcpy(items + j * size, aside, size);
    }
}
