// Real48 slide durations in the player: the end test of a slide's wait, done
// exactly in integers; see real48.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showfile/real48.h"

const uint8_t TicksPerSecond[6] = {0x85, 0x9A, 0x99, 0x99, 0x99, 0x11};

namespace {

// Unsigned integers of 256 bits as 16 limbs of 16 bits, least significant
// first: room for a 40 x 40-bit product shifted by up to 52 bits, and for a
// 32-bit tick count shifted by up to 203 bits.
enum : uint8_t { Limbs = 16 };
struct Wide {
    uint16_t Limb[Limbs];
};

void SetZero(Wide* value)
{
    for (uint8_t i = 0; i < Limbs; ++i) value->Limb[i] = 0;
}

// value := value * 2^bits.
void ShiftLeft(Wide* value, uint16_t bits)
{
    uint8_t whole = static_cast<uint8_t>(bits / 16);
    uint8_t part = static_cast<uint8_t>(bits % 16);
    for (int8_t i = Limbs - 1; i >= 0; --i) {
        int8_t from = static_cast<int8_t>(i - whole);
        uint32_t high = from >= 0 ? value->Limb[from] : 0;
        uint32_t low = from >= 1 ? value->Limb[from - 1] : 0;
        value->Limb[i] = static_cast<uint16_t>(((high << part) | (low << part >> 16)) & 0xFFFF);
    }
}

// The 40-bit mantissa 2^39 + F of a Real48 as three limbs.
void Mantissa(const uint8_t* bytes, uint16_t* limbs)
{
    limbs[0] = static_cast<uint16_t>(bytes[1] | bytes[2] << 8);
    limbs[1] = static_cast<uint16_t>(bytes[3] | bytes[4] << 8);
    limbs[2] = static_cast<uint16_t>((bytes[5] & 0x7F) | 0x80);
}

// -1, 0 or 1 as a is below, equal to or above b.
int8_t Compare(const Wide* a, const Wide* b)
{
    for (int8_t i = Limbs - 1; i >= 0; --i) {
        if (a->Limb[i] != b->Limb[i]) return a->Limb[i] < b->Limb[i] ? -1 : 1;
    }
    return 0;
}

}  // namespace

bool TicksReachDuration(uint32_t ticks, FarBuffer duration)
{
    uint8_t bytes[6];
    for (uint8_t i = 0; i < 6; ++i) bytes[i] = PeekByte(duration, i);
    if (bytes[0] == 0 || (bytes[5] & 0x80) != 0) return true;

    // With M the 40-bit mantissas, a Real48 is M * 2^(E - 168), so
    //   ticks / (Mt * 2^(Et - 168)) >= Md * 2^(Ed - 168)
    //   <=> ticks * 2^(336 - Et - Ed) >= Md * Mt,
    // and 18.2's Et is 133: ticks * 2^(203 - Ed) >= Md * Mt.
    uint16_t md[3];
    uint16_t mt[3];
    Mantissa(bytes, md);
    Mantissa(TicksPerSecond, mt);
    Wide product;
    SetZero(&product);
    for (uint8_t i = 0; i < 3; ++i) {
        uint32_t carry = 0;
        for (uint8_t j = 0; j < 3; ++j) {
            uint32_t sum = static_cast<uint32_t>(md[i]) * mt[j] + product.Limb[i + j] + carry;
            product.Limb[i + j] = static_cast<uint16_t>(sum & 0xFFFF);
            carry = sum >> 16;
        }
        product.Limb[i + 3] = static_cast<uint16_t>(carry);
    }
    Wide elapsed;
    SetZero(&elapsed);
    elapsed.Limb[0] = static_cast<uint16_t>(ticks & 0xFFFF);
    elapsed.Limb[1] = static_cast<uint16_t>(ticks >> 16);
    int16_t exponent = bytes[0];
    if (exponent <= 203) {
        ShiftLeft(&elapsed, static_cast<uint16_t>(203 - exponent));
    } else {
        ShiftLeft(&product, static_cast<uint16_t>(exponent - 203));
    }
    return Compare(&elapsed, &product) >= 0;
}
