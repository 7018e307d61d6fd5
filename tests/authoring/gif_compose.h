// For the GIF tests: a GIF composed as a viewer composes it (giflib's
// decoder), the canvas at every hundredth of a second, against the frames
// that were given to the writer.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_AUTHORING_GIF_COMPOSE_H
#define LANTERNA_TESTS_AUTHORING_GIF_COMPOSE_H

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "authoring/gif_writer.h"

namespace gifcompose {

using authoring::GifPalette;
using authoring::GifWriter;

// What a viewer that composes the images as GIF says shows at each
// hundredth of a second: giflib's decoder, each image drawn over the canvas
// (its transparent pixels left as they were), its delay after it.
struct Composed {
    int images = 0;
    std::vector<std::vector<authoring::Rgb8>> centis;  // the canvas at each 1/100 s
};

inline Composed Compose(const std::vector<uint8_t>& gif)
{
    struct Input {
        const std::vector<uint8_t>* bytes;
        size_t at = 0;
    } input{&gif};
    auto read = [](GifFileType* file, GifByteType* out, int length) {
        auto* in = static_cast<Input*>(file->UserData);
        size_t count = std::min(static_cast<size_t>(length), in->bytes->size() - in->at);
        std::memcpy(out, in->bytes->data() + in->at, count);
        in->at += count;
        return static_cast<int>(count);
    };
    Composed composed;
    int error = 0;
    GifFileType* file = DGifOpen(&input, read, &error);
    if (!file) return composed;
    if (DGifSlurp(file) != GIF_OK) {
        DGifCloseFile(file, &error);
        return composed;
    }
    composed.images = file->ImageCount;
    std::vector<authoring::Rgb8> canvas(static_cast<size_t>(file->SWidth) * static_cast<size_t>(file->SHeight));
    for (int k = 0; k < file->ImageCount; ++k) {
        const SavedImage& image = file->SavedImages[k];
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(file, k, &control);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
        const GifImageDesc& desc = image.ImageDesc;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                int index = image.RasterBits[y * desc.Width + x];
                if (index == control.TransparentColor) continue;
                const GifColorType& colour = map->Colors[index];
                canvas[static_cast<size_t>((desc.Top + y) * file->SWidth + desc.Left + x)] = {colour.Red, colour.Green,
                                                                                              colour.Blue};
            }
        }
        for (int c = 0; c < control.DelayTime; ++c) composed.centis.push_back(canvas);
    }
    DGifCloseFile(file, &error);
    return composed;
}

struct Shown {
    std::vector<uint8_t> pixels;
    GifPalette palette;
    uint64_t start;
};

// The first hundredth of a second (up to end) at which the composed GIF
// does not show the frame given for it, or -1.  A frame that came too soon
// after the one before took that one's place, at that one's time.
inline int64_t FirstDifference(const Composed& composed, const std::vector<Shown>& frames, uint64_t end)
{
    std::vector<Shown> shown;
    for (const Shown& frame : frames) {
        if (!shown.empty() && frame.start < shown.back().start + GifWriter::MinimumDelay) {
            shown.back().pixels = frame.pixels;
            shown.back().palette = frame.palette;
        } else {
            shown.push_back(frame);
        }
    }
    if (composed.centis.size() != end) return static_cast<int64_t>(std::min<size_t>(composed.centis.size(), end));
    size_t k = 0;
    for (uint64_t t = 0; t < end; ++t) {
        while (k + 1 < shown.size() && shown[k + 1].start <= t) ++k;
        const auto& canvas = composed.centis[t];
        if (canvas.size() != shown[k].pixels.size()) return static_cast<int64_t>(t);
        for (size_t i = 0; i < canvas.size(); ++i) {
            if (!(canvas[i] == shown[k].palette[shown[k].pixels[i]])) return static_cast<int64_t>(t);
        }
    }
    return -1;
}

}  // namespace gifcompose

#endif
