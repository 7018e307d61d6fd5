// Animated GIF files through giflib, made of 256-colour frames given with
// their start times.  A frame is held until the next one comes, so that its
// delay is known: frames that would last less than MinimumDelay are merged
// into the next (viewers slow such frames down to a tenth of a second), a
// frame that looks as the one before it (the same pixels, the colours they
// use unchanged) only lengthens that one's delay, and every other frame is
// stored as the rectangle whose colours changed, the pixels in it that
// look as before transparent, with a colour map of its own of only the
// colours it needs (as few bits a pixel as that takes) unless the global
// map has them; a frame longer than a GIF delay can say is repeated.
// The file is kept in memory, or handed to a sink as each frame is written,
// so that a long show's GIF never has to fit in memory.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_GIF_WRITER_H
#define LANTERNA_AUTHORING_GIF_WRITER_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "authoring/show_script.h"

struct ColorMapObject;

namespace authoring {

using GifPalette = std::array<Rgb8, 256>;

class GifWriter {
public:
    static constexpr int MinimumDelay = 2;  // centiseconds

    // Takes the file's bytes in order, a frame's worth at a time.
    using Sink = std::function<void(std::span<const uint8_t>)>;

    // aspectByte: the GIF pixel aspect byte (0: square pixels).  Without a
    // sink the file is kept and finish() returns it.
    GifWriter(int width, int height, uint8_t aspectByte = 0, Sink sink = nullptr);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // A frame shown from startCentis on (not before the previous one).
    void addFrame(std::span<const uint8_t> pixels, const GifPalette& palette, uint64_t startCentis);
    // The file, the last frame lasting until endCentis (empty with a sink:
    // the sink has had it all).  The animation loops.
    std::vector<uint8_t> finish(uint64_t endCentis);

    int framesWritten() const { return written_; }
    // The bytes of the file so far.
    uint64_t bytesWritten() const { return bytes_; }

private:
    struct Frame {
        std::vector<uint8_t> pixels;
        GifPalette palette{};
        uint64_t start = 0;
    };
    void open();
    void hold(const Frame& frame, uint64_t delay);
    void write(const Frame& frame, uint64_t delay);
    // One image: width x height pixels at left, top, with a local colour
    // map (or the global one), after its delay (centiseconds).
    void writeImage(int left, int top, int width, int height, const ColorMapObject* map, uint16_t delay,
                    int transparent, const std::vector<uint8_t>& pixels);
    void flushToSink();

    int width_, height_;
    uint8_t aspectByte_;
    struct Gif;
    std::unique_ptr<Gif> gif_;
    std::vector<uint8_t> out_;  // what giflib wrote and the sink has not had
    Sink sink_;
    uint64_t bytes_ = 0;
    bool havePending_ = false;
    Frame pending_;
    // The frame to write next, and its delay so far.
    bool haveHeld_ = false;
    Frame held_;
    uint64_t heldDelay_ = 0;
    // What the images written so far show: the last frame written.
    bool haveShown_ = false;
    Frame shown_;
    GifPalette global_{};
    int written_ = 0;
};

}  // namespace authoring

#endif
