// Animated GIF files through giflib, frames held until the next one comes; see gif_writer.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/gif_writer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
    // The first count colours, in a map of the next power of two (at least 4).
    ColourMap(std::span<const Rgb8> colours, int count)
    {
        int size = 4;
        while (size < count) size *= 2;
        map = GifMakeMapObject(size, nullptr);
        if (!map) throw std::runtime_error("writing the GIF failed: out of memory");
        for (int i = 0; i < size; ++i) {
            Rgb8 c = i < static_cast<int>(colours.size()) ? colours[static_cast<size_t>(i)] : Rgb8{};
            map->Colors[i] = {c.r, c.g, c.b};
        }
    }
    ~ColourMap() { GifFreeMapObject(map); }
    ColourMap(const ColourMap&) = delete;
    ColourMap& operator=(const ColourMap&) = delete;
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

namespace {

using Used = std::array<bool, 256>;

Used UsedIndexes(const std::vector<uint8_t>& pixels)
{
    Used used{};
    for (uint8_t index : pixels) used[index] = true;
    return used;
}

// Whether the colours the used indexes stand for are the same in a and b.
bool SameColours(const Used& used, const GifPalette& a, const GifPalette& b)
{
    for (size_t i = 0; i < used.size(); ++i) {
        if (used[i] && (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b)) return false;
    }
    return true;
}

}  // namespace

void GifWriter::writeImage(int left, int top, int width, int height, const ColorMapObject* map, uint16_t delay,
                           int transparent, const std::vector<uint8_t>& pixels)
{
    GifFileType* file = gif_->file;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), file, "delay");
    // giflib forgets, without freeing it, the copy of the previous image's
    // local colour map when this image has none.
    if (!map && file->Image.ColorMap) {
        GifFreeMapObject(file->Image.ColorMap);
        file->Image.ColorMap = nullptr;
    }
    Check(EGifPutImageDesc(file, left, top, width, height, false, map), file, "image");
    for (int y = 0; y < height; ++y) {
        auto* row = const_cast<GifPixelType*>(pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width));
        Check(EGifPutLine(file, row, width), file, "pixels");
    }
    ++written_;
}

void GifWriter::hold(const Frame& frame, uint64_t delay)
{
    if (haveHeld_ && frame.pixels == held_.pixels &&
        SameColours(UsedIndexes(frame.pixels), frame.palette, held_.palette)) {
        // It looks as the frame before: that one lasts longer.
        heldDelay_ += delay;
        return;
    }
    if (haveHeld_) write(held_, heldDelay_);
    held_ = frame;
    heldDelay_ = delay;
    haveHeld_ = true;
}

void GifWriter::write(const Frame& frame, uint64_t delay)
{
    if (!gif_->file) {
        global_ = frame.palette;
        open();
    }
    auto pack = [](Rgb8 c) { return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b; };
    std::array<uint32_t, 256> now{}, before{};
    for (size_t i = 0; i < 256; ++i) now[i] = pack(frame.palette[i]), before[i] = pack(shown_.palette[i]);
    const size_t width = static_cast<size_t>(width_);

    // The rectangle whose colours changed (at least one pixel), by the
    // colour shown: a palette step that leaves some colours as they were
    // stores only the pixels of those that changed.
    int left = 0, top = 0, right = width_, bottom = height_;
    size_t changed = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    if (haveShown_) {
        left = width_, top = height_, right = 0, bottom = 0;
        changed = 0;
        for (int y = 0; y < height_; ++y) {
            const uint8_t* a = frame.pixels.data() + static_cast<size_t>(y) * width;
            const uint8_t* b = shown_.pixels.data() + static_cast<size_t>(y) * width;
            for (int x = 0; x < width_; ++x) {
                if (now[a[x]] != before[b[x]]) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                    top = std::min(top, y);
                    bottom = y + 1;
                    ++changed;
                }
            }
        }
        if (right == 0) left = 0, top = 0, right = 1, bottom = 1;
    }
    const int w = right - left, h = bottom - top;
    const size_t area = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The pixels in the rectangle that look as they did become one
    // transparent index, which LZW codes in long runs; when nearly all of
    // them change, the image is stored as it is.
    bool clear = haveShown_ && changed > 0 && (area - changed) * 8 >= area;
    auto keeps = [&](size_t at) { return clear && now[frame.pixels[at]] == before[shown_.pixels[at]]; };

    // The colours the stored pixels take, each once, in a map of their own
    // (as few bits a pixel as they need) or, when they need all eight bits
    // and the global map has them at their indexes, that one.
    std::array<int, 256> compact;
    compact.fill(-1);
    std::vector<Rgb8> colours;
    Used used{};
    auto collect = [&] {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
                if (keeps(at)) continue;
                uint8_t index = frame.pixels[at];
                used[index] = true;
                if (compact[index] >= 0) continue;
                auto same = std::find(colours.begin(), colours.end(), frame.palette[index]);
                compact[index] = static_cast<int>(same - colours.begin());
                if (same == colours.end()) colours.push_back(frame.palette[index]);
            }
        }
    };
    collect();
    if (clear && colours.size() >= 256) {
        // No index is left for the transparent one.
        clear = false;
        compact.fill(-1);
        colours.clear();
        collect();
    }
    const int entries = static_cast<int>(colours.size()) + (clear ? 1 : 0);
    const bool global = entries > 128 && SameColours(used, frame.palette, global_);
    int transparent = -1;
    if (clear && global) {
        for (int i = 0; i < 256 && transparent < 0; ++i) {
            if (!used[static_cast<size_t>(i)]) transparent = i;
        }
        if (transparent < 0) clear = false;
    } else if (clear) {
        transparent = static_cast<int>(colours.size());
    }
    std::optional<ColourMap> map;
    if (!global) map.emplace(colours, entries);

    std::vector<uint8_t> pixels(area);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
            uint8_t index = frame.pixels[at];
            pixels[static_cast<size_t>(y - top) * static_cast<size_t>(w) + static_cast<size_t>(x - left)] =
                keeps(at) ? static_cast<uint8_t>(transparent)
                : global  ? index
                          : static_cast<uint8_t>(compact[index]);
        }
    }
    // A delay above what 16 bits hold: the rest as repeats of one pixel.
    uint16_t first = static_cast<uint16_t>(std::min<uint64_t>(delay, 65535));
    writeImage(left, top, w, h, map ? map->map : nullptr, first, transparent, pixels);
    for (uint64_t rest = delay - first; rest > 0;) {
        uint16_t part = static_cast<uint16_t>(std::min<uint64_t>(rest, 65535));
        // A pixel that is left as it is.
        ColourMap none(std::span<const Rgb8>(), 1);
        writeImage(0, 0, 1, 1, none.map, part, 0, std::vector<uint8_t>{0});
        rest -= part;
    }
    shown_ = frame;
    haveShown_ = true;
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
    if (havePending_) hold(pending_, startCentis - pending_.start);
    pending_.pixels.assign(pixels.begin(), pixels.end());
    pending_.palette = palette;
    pending_.start = startCentis;
    havePending_ = true;
}

std::vector<uint8_t> GifWriter::finish(uint64_t endCentis)
{
    if (!havePending_) throw std::runtime_error("writing the GIF failed: no frames");
    hold(pending_, std::max<uint64_t>(endCentis, pending_.start + MinimumDelay) - pending_.start);
    havePending_ = false;
    write(held_, heldDelay_);
    haveHeld_ = false;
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
