// The show file's catalogue and the loading of one slide; see catalogue.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showfile/catalogue.h"

#include "platform/runtime.h"
#include "showfile/decoder.h"
#include "showfile/show_path.h"

FarBuffer LoadBuffer;
FarBuffer FrameBuffer;
FarBuffer Catalogue;
char ShowPath[ShowPathCapacity];
uint8_t ShowPathLength;
int16_t SlideCount;
int16_t SlideCountByte;

FarBuffer CatalogueSlot(int16_t s) { return OffsetBuffer(Catalogue, static_cast<uint16_t>((s - 1) * SlideRecordSize)); }

void LoadCatalogue()
{
    RuntimeFile file;
    FileOpen(&file, ShowPath, ShowPathLength);
    FileSeek(&file, CatalogueOffset);
    // The count byte passes through the first byte of the LoadBuffer.
    SlideCount = 0;
    SlideCountByte = -1;
    if (FileRead(&file, LoadBuffer, 1) == 1) SlideCountByte = PeekByte(LoadBuffer, 0);
    int16_t records = SlideCountByte > MaxSlides ? static_cast<int16_t>(MaxSlides) : SlideCountByte;
    for (int16_t i = 1; i <= records; ++i) {
        if (FileRead(&file, CatalogueSlot(i), SlideRecordSize) != SlideRecordSize) break;
        SlideCount = i;
    }
    FileClose(&file);
}

void LoadSlide(int16_t s)
{
    FarBuffer slot = CatalogueSlot(s);
    uint32_t offset = static_cast<uint32_t>(PeekWord(slot, RecordDataOffset)) |
                      static_cast<uint32_t>(PeekWord(slot, RecordDataOffset + 2)) << 16;
    uint16_t size = PeekWord(slot, RecordDataSize);
    if (size > BufferSize) size = BufferSize;
    RuntimeFile file;
    FileOpen(&file, ShowPath, ShowPathLength);
    // A negative offset is taken as DOS takes it, as an unsigned position far
    // beyond the end of the file, where a read delivers nothing.
    FileSeek(&file, offset);
    uint16_t delivered = FileRead(&file, LoadBuffer, size);
    DecodeSlide(LoadBuffer, FrameBuffer, delivered);
    FileClose(&file);
}

bool SlideHasOption(int16_t s, char letter)
{
    FarBuffer slot = CatalogueSlot(s);
    uint8_t length = PeekByte(slot, RecordOptions);
    if (length > OptionsCapacity) length = OptionsCapacity;
    for (uint8_t i = 0; i < length; ++i) {
        if (PeekByte(slot, static_cast<uint16_t>(RecordOptions + 1 + i)) == static_cast<uint8_t>(letter)) return true;
    }
    return false;
}
