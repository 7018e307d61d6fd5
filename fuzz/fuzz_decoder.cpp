// fuzz_decoder: DecodeSlide on any stored bytes and any count.
//
// Input: two bytes, the count (little-endian), then the stored image.  The
// source block holds exactly count bytes (the input's, then a filler), and
// the destination exactly 65000, like the FrameBuffer, so that AddressSanitizer
// catches a read past the count or a write past the buffer.  The result is
// compared with a plain decoder written here: raw when bytes 0 and 1 are 0
// and 1 (count - 2 bytes copied), else count / 2 (run, value) pairs; both stop
// at 64000 bytes of output.  Bytes the image does not reach keep their
// former contents.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/virtualpc/virtual_pc.h"
#include "showfile/decoder.h"
#include "showfile/show_layout.h"

namespace {

constexpr uint8_t DestFiller = 0xA5;
constexpr uint8_t SourceFiller = 0x3C;

// What DecodeSlide should write: the output bytes (at most FrameSize).
std::vector<uint8_t> ReferenceDecode(const uint8_t* source, size_t count)
{
    std::vector<uint8_t> out;
    out.reserve(FrameSize);
    if (count >= 2 && source[0] == 0 && source[1] == 1) {
        size_t pixels = std::min<size_t>(count - 2, FrameSize);
        out.assign(source + 2, source + 2 + pixels);
        return out;
    }
    for (size_t pair = 0; pair < count / 2 && out.size() < FrameSize; ++pair) {
        size_t run = std::min<size_t>(source[pair * 2], FrameSize - out.size());
        out.insert(out.end(), run, source[pair * 2 + 1]);
    }
    return out;
}

[[noreturn]] void Fail(const char* what, size_t at)
{
    std::fprintf(stderr, "fuzz_decoder: %s (byte %zu)\n", what, at);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The block copy of a raw image is a service of the machine.
    static vpc::VirtualPc machine;
    static vpc::MachineScope scope(machine);

    if (size < 2) return -1;  // not kept in the corpus
    uint16_t count = static_cast<uint16_t>(data[0] | data[1] << 8);
    const uint8_t* stored = data + 2;
    size_t storedSize = size - 2;

    // Exactly count bytes (one when count is 0, so that there is a block).
    std::unique_ptr<uint8_t[]> source(new uint8_t[count == 0 ? 1 : count]);
    size_t given = std::min<size_t>(count, storedSize);
    if (given > 0) std::memcpy(source.get(), stored, given);
    if (count > given) std::memset(source.get() + given, SourceFiller, count - given);
    std::unique_ptr<uint8_t[]> dest(new uint8_t[BufferSize]);
    std::memset(dest.get(), DestFiller, BufferSize);

    uint16_t written = DecodeSlide(FarBuffer{source.get()}, FarBuffer{dest.get()}, count);

    std::vector<uint8_t> expected = ReferenceDecode(source.get(), count);
    if (written != expected.size()) Fail("the returned count differs from the reference", written);
    if (!expected.empty() && std::memcmp(dest.get(), expected.data(), expected.size()) != 0) {
        size_t at = 0;
        while (dest[at] == expected[at]) ++at;
        Fail("a pixel differs from the reference", at);
    }
    static const std::vector<uint8_t> Untouched(BufferSize, DestFiller);
    if (std::memcmp(dest.get() + expected.size(), Untouched.data(), BufferSize - expected.size()) != 0) {
        size_t at = expected.size();
        while (dest[at] == DestFiller) ++at;
        Fail("a byte behind the output was written", at);
    }
    return 0;
}
