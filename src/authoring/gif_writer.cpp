// Animated GIF files through giflib, frames held until the next one comes; see gif_writer.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/gif_writer.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include <gif_lib.h>

namespace authoring {

namespace {

struct Output {
    std::vector<uint8_t>* bytes;
    uint64_t* count;
};

int Append(GifFileType* file, const GifByteType* data, int length)
{
    auto* out = static_cast<Output*>(file->UserData);
    out->bytes->insert(out->bytes->end(), data, data + length);
    *out->count += static_cast<uint64_t>(length);
    return length;
}

void Check(int status, GifFileType* file, const char* what)
{
    if (status != GIF_OK) {
        const char* why = GifErrorString(file ? file->Error : 0);
        throw std::runtime_error(std::string("writing the GIF failed: ") + what + " (" + (why ? why : "?") + ")");
    }
}

struct ColourMap {
    ColorMapObject* map;
    explicit ColourMap(const GifPalette& palette) : map(GifMakeMapObject(256, nullptr))
    {
        if (!map) throw std::runtime_error("writing the GIF failed: out of memory");
        for (int i = 0; i < 256; ++i)
            map->Colors[i] = {palette[static_cast<size_t>(i)].r, palette[static_cast<size_t>(i)].g,
                              palette[static_cast<size_t>(i)].b};
    }
    ~ColourMap() { GifFreeMapObject(map); }
};

}  // namespace

struct GifWriter::Gif {
    GifFileType* file = nullptr;
    Output output{};
};

GifWriter::GifWriter(int width, int height, uint8_t aspectByte, Sink sink)
    : width_(width), height_(height), aspectByte_(aspectByte), gif_(std::make_unique<Gif>()), sink_(std::move(sink))
{
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) throw std::invalid_argument("bad GIF size");
}

GifWriter::~GifWriter()
{
    if (gif_->file) EGifCloseFile(gif_->file, nullptr);
}

void GifWriter::open()
{
    int error = 0;
    gif_->output = Output{&out_, &bytes_};
    gif_->file = EGifOpen(&gif_->output, Append, &error);
    if (!gif_->file) throw std::runtime_error("writing the GIF failed: " + std::string(GifErrorString(error)));
    GifFileType* file = gif_->file;
    EGifSetGifVersion(file, true);
    file->AspectByte = aspectByte_;
    ColourMap map(global_);
    Check(EGifPutScreenDesc(file, width_, height_, 8, 0, map.map), file, "screen");
    // Loop for ever (the NETSCAPE2.0 extension, count 0).
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    Check(EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE), file, "loop");
    Check(EGifPutExtensionBlock(file, sizeof application, application), file, "loop");
    Check(EGifPutExtensionBlock(file, sizeof loop, loop), file, "loop");
    Check(EGifPutExtensionTrailer(file), file, "loop");
}

void GifWriter::writeImage(const Frame& frame, int left, int top, int width, int height, bool localColours,
                           uint16_t delay)
{
    GifFileType* file = gif_->file;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), file, "delay");
    std::optional<ColourMap> map;
    if (localColours) map.emplace(frame.palette);
    // giflib forgets, without freeing it, the copy of the previous image's
    // local colour map when this image has none.
    if (!localColours && file->Image.ColorMap) {
        GifFreeMapObject(file->Image.ColorMap);
        file->Image.ColorMap = nullptr;
    }
    Check(EGifPutImageDesc(file, left, top, width, height, false, map ? map->map : nullptr), file, "image");
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int y = top; y < top + height; ++y) {
        const uint8_t* start =
            frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(left);
        std::copy_n(start, static_cast<size_t>(width), row.begin());
        Check(EGifPutLine(file, row.data(), width), file, "pixels");
    }
    ++written_;
}

void GifWriter::write(const Frame& frame, uint64_t delay)
{
    if (!gif_->file) {
        global_ = frame.palette;
        open();
    }
    bool local = frame.palette != global_;
    int left = 0, top = 0, right = width_, bottom = height_;
    if (haveWritten_ && frame.palette == written_frame_.palette) {
        // Only the rectangle that changed (at least one pixel).
        left = width_, top = height_, right = 0, bottom = 0;
        for (int y = 0; y < height_; ++y) {
            const uint8_t* a = frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
            const uint8_t* b = written_frame_.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
            for (int x = 0; x < width_; ++x) {
                if (a[x] != b[x]) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                    top = std::min(top, y);
                    bottom = y + 1;
                }
            }
        }
        if (right == 0) left = 0, top = 0, right = 1, bottom = 1;
    }
    // A delay above what 16 bits hold: the rest as repeats of one pixel.
    uint16_t first = static_cast<uint16_t>(std::min<uint64_t>(delay, 65535));
    writeImage(frame, left, top, right - left, bottom - top, local, first);
    for (uint64_t rest = delay - first; rest > 0;) {
        uint16_t part = static_cast<uint16_t>(std::min<uint64_t>(rest, 65535));
        writeImage(frame, 0, 0, 1, 1, local, part);
        rest -= part;
    }
    written_frame_ = frame;
    haveWritten_ = true;
    flushToSink();
}

void GifWriter::flushToSink()
{
    if (!sink_ || out_.empty()) return;
    sink_(out_);
    out_.clear();
}

void GifWriter::addFrame(std::span<const uint8_t> pixels, const GifPalette& palette, uint64_t startCentis)
{
    if (pixels.size() != static_cast<size_t>(width_) * static_cast<size_t>(height_)) {
        throw std::invalid_argument("a GIF frame does not match the picture's size");
    }
    if (havePending_ && startCentis < pending_.start + MinimumDelay) {
        // Too soon after the pending frame: this one takes its place.
        pending_.pixels.assign(pixels.begin(), pixels.end());
        pending_.palette = palette;
        return;
    }
    if (havePending_) write(pending_, startCentis - pending_.start);
    pending_.pixels.assign(pixels.begin(), pixels.end());
    pending_.palette = palette;
    pending_.start = startCentis;
    havePending_ = true;
}

std::vector<uint8_t> GifWriter::finish(uint64_t endCentis)
{
    if (!havePending_) throw std::runtime_error("writing the GIF failed: no frames");
    write(pending_, std::max<uint64_t>(endCentis, pending_.start + MinimumDelay) - pending_.start);
    havePending_ = false;
    int error = 0;
    if (EGifCloseFile(gif_->file, &error) != GIF_OK) {
        gif_->file = nullptr;
        throw std::runtime_error("writing the GIF failed: " + std::string(GifErrorString(error)));
    }
    gif_->file = nullptr;
    flushToSink();
    return std::move(out_);
}

}  // namespace authoring
