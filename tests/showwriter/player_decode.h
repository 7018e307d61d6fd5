// The player's own decoder for the writer's tests: stored bytes handed to
// the core's DecodeSlide as LoadSlide hands them over (at most 65000 bytes
// in a LoadBuffer, decoded into a FrameBuffer), so that what the writer
// produces is checked against what the player shows.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_SHOWWRITER_PLAYER_DECODE_H
#define LANTERNA_TESTS_SHOWWRITER_PLAYER_DECODE_H

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/virtualpc/virtual_pc.h"
#include "showfile/decoder.h"
#include "showfile/show_layout.h"

namespace fixtures {

// The pixels DecodeSlide produces from stored, in order (at most a Frame).
inline std::vector<uint8_t> PlayerDecode(std::span<const uint8_t> stored)
{
    vpc::VirtualPc machine;
    vpc::MachineScope scope(machine);
    std::vector<uint8_t> loadBuffer(BufferSize, 0);
    std::vector<uint8_t> frameBuffer(BufferSize, 0);
    auto count = static_cast<uint16_t>(std::min<size_t>(stored.size(), BufferSize));
    std::copy_n(stored.begin(), count, loadBuffer.begin());
    uint16_t pixels = DecodeSlide(NearBuffer(loadBuffer.data()), NearBuffer(frameBuffer.data()), count);
    frameBuffer.resize(pixels);
    return frameBuffer;
}

}  // namespace fixtures

#endif
