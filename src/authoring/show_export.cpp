// Show files back out as pictures: each slide as a PNG, a cycle of the show as
// an animated GIF; see show_export.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/show_export.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "authoring/quantize.h"
#include "hostplayer/period_watch.h"
#include "hostplayer/run_options.h"
#include "platform/virtualpc/virtual_pc.h"
#include "showfile/decoder.h"
#include "showfile/show_layout.h"
#include "showwriter/regular_file.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"

namespace authoring {

namespace {

// The GIF pixel aspect byte for pixels 1.2 times as tall as wide:
// width / height = (byte + 15) / 64.
constexpr uint8_t TallPixelAspectByte = 38;

}  // namespace

GifPalette WidenPalette(const showwriter::Palette& palette)
{
    GifPalette wide{};
    for (size_t i = 0; i < DacEntries; ++i) {
        wide[i] = {To8Bit(palette[i * 3]), To8Bit(palette[i * 3 + 1]), To8Bit(palette[i * 3 + 2])};
    }
    return wide;
}

namespace {

// The frames of an inspected show whose bytes read(offset, out) delivers
// (as many as the file holds from offset, at most out.size()).
ShowFrames FramesOf(const showwriter::ShowInfo& info,
                    const std::function<size_t(uint64_t offset, std::span<uint8_t> out)>& read)
{
    ShowFrames frames;
    for (const auto& problem : info.problems) frames.problems.push_back(showwriter::FormatProblem(info, problem));

    // Each image goes through the player's own LoadSlide steps: at most
    // BufferSize bytes from the record's offset (as many as the file
    // delivers; a negative offset, taken as a position far beyond the end,
    // delivers none) into a LoadBuffer, decoded by the core's DecodeSlide
    // into a FrameBuffer.  The blocks are the player's size, so what is
    // exported is what the player shows.
    vpc::VirtualPc machine;
    vpc::MachineScope scope(machine);
    std::vector<uint8_t> loadBuffer(BufferSize);
    std::vector<uint8_t> frameBuffer(BufferSize);
    for (const auto& slide : info.slides) {
        auto offset = static_cast<uint64_t>(static_cast<uint32_t>(slide.dataOffset));
        size_t wanted = std::min<size_t>(slide.dataSize, BufferSize);
        size_t delivered = offset < info.fileSize ? read(offset, std::span<uint8_t>(loadBuffer).first(wanted)) : 0;
        uint16_t pixels = DecodeSlide(NearBuffer(loadBuffer.data()), NearBuffer(frameBuffer.data()),
                                      static_cast<uint16_t>(delivered));
        // An image that does not fill the Frame shows the previous slide's
        // pixels behind it in the player; it has no picture of its own.
        if (pixels < FrameSize) continue;
        SlideFrame frame;
        frame.number = slide.number;
        frame.name = slide.name;
        frame.pixels.assign(frameBuffer.begin(), frameBuffer.begin() + FrameSize);
        frame.palette = slide.palette;
        frames.slides.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace

ShowFrames ReadSlideFrames(std::span<const uint8_t> file, std::string_view fileName)
{
    showwriter::ShowInfo info = showwriter::InspectShow(file, fileName);
    return FramesOf(info, [&](uint64_t offset, std::span<uint8_t> out) {
        if (offset >= file.size()) return size_t{0};
        size_t count = std::min<size_t>(out.size(), file.size() - static_cast<size_t>(offset));
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
        return count;
    });
}

ShowFrames ReadSlideFrames(const std::filesystem::path& path)
{
    showwriter::RegularFile file(path);
    showwriter::ShowInfo info = showwriter::InspectShowFile(file);
    return FramesOf(info, [&](uint64_t offset, std::span<uint8_t> out) { return file.readAt(offset, out); });
}

ScaledFrame ScaleFrame(std::span<const uint8_t> frame, int scale, bool squarePixels)
{
    if (scale < 1) throw std::invalid_argument("the scale is 1 or more");
    if (frame.size() != FrameSize) throw std::invalid_argument("a frame has " + std::to_string(FrameSize) + " pixels");
    ScaledFrame scaled;
    scaled.width = FrameWidth * scale;
    scaled.height = squarePixels ? FrameHeight * scale : FrameHeight * 6 / 5 * scale;
    // Output row y shows source row y * 200 / height: each source row
    // height / 200 times on the whole, the repeats spread evenly.
    scaled.pixels.resize(static_cast<size_t>(scaled.width) * static_cast<size_t>(scaled.height));
    for (int y = 0; y < scaled.height; ++y) {
        const uint8_t* source = frame.data() + static_cast<size_t>(y * FrameHeight / scaled.height) * FrameWidth;
        uint8_t* row = scaled.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(scaled.width);
        for (int x = 0; x < scaled.width; ++x) row[x] = source[x / scale];
    }
    return scaled;
}

std::string SlideFileName(const SlideFrame& slide, int scale)
{
    char number[16];
    std::snprintf(number, sizeof number, "%02d", slide.number);
    std::string name = number;
    if (!slide.name.empty()) name += "-";
    for (unsigned char c : slide.name) name += std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(c) : '_';
    if (scale > 0) name += "-x" + std::to_string(scale);
    return name + ".png";
}

ShowRecord RecordShowScreens(const hostplayer::PreparedShow& show, const ScreenRecordOptions& options,
                             const ScreenSink& sink)
{
    const showwriter::ShowInfo& info = show.info;
    if (info.slides.empty()) throw std::runtime_error("the show has no slide that could be read");
    if (options.cycles < 1) throw std::invalid_argument("the cycles are 1 or more");
    const int count = static_cast<int>(info.slides.size());

    hostplayer::RunOptions run;
    run.seed = options.seed;
    run.speed = options.speed;
    run.maxSeconds = 0;
    vpc::MachineConfig config = hostplayer::MachineConfigFor(run, show);
    vpc::VirtualPc machine(config);

    enum class Stage { Before, Recording, Done } stage = Stage::Before;
    hostplayer::PeriodWatch periods;
    vpc::Micros startedAt = 0, endedAt = 0;
    ShowRecord record;
    auto stop = [&](vpc::Micros at) {
        stage = Stage::Done;
        endedAt = at;
    };
    machine.onFrame = [&](const vpc::ScreenView& screen) {
        if (stage == Stage::Recording && screen.mode == PictureMode) sink(screen, screen.at - startedAt, false);
    };
    machine.onEvent = [&](const vpc::Event& event) {
        if (stage == Stage::Done) return;
        if (int period = periods.see(event)) {
            if (period == 1) {
                // Slide 1 fully shown.
                stage = Stage::Recording;
                startedAt = event.at;
                sink(machine.screen(), 0, false);
            } else if (period == options.cycles * count + 1) {
                // Slide 1 is on the screen again: its last change may have come
                // after the last retrace start.
                record.wholeCycle = true;
                stop(event.at);
                sink(machine.screen(), event.at - startedAt, true);
                machine.scheduleKey(vpc::KeyEvent{machine.now(), vpc::KeySpace});
            } else if (options.status) {
                std::string text = "recording slide " + std::to_string(hostplayer::SlideOfPeriod(period, count)) + "/" +
                                   std::to_string(count);
                if (options.cycles > 1) {
                    text += ", cycle " + std::to_string(hostplayer::CycleOfPeriod(period, count)) + "/" +
                            std::to_string(options.cycles);
                }
                options.status(text);
            }
        } else if (event.kind == vpc::EventKind::Mode && event.mode == 3 && stage == Stage::Recording) {
            stop(event.at);
        }
    };
    hostplayer::RunPlayer(machine, show);
    if (periods.periods() == 0) {
        throw std::runtime_error("the player did not start the show: " + hostplayer::RefusalAdvice(show));
    }
    if (stage == Stage::Recording) stop(machine.now());
    record.length = endedAt - startedAt;
    return record;
}

GifRecording RecordShowGif(const hostplayer::PreparedShow& show, const GifOptions& options)
{
    if (options.scale < 1) throw std::invalid_argument("the GIF's scale is 1 or more");
    const int scale = options.scale;
    const bool asIs = options.squarePixels && scale == 1;  // the frame itself, no copy to scale
    const int width = FrameWidth * scale;
    const int height = options.squarePixels ? FrameHeight * scale : FrameHeight * 6 / 5 * scale;
    GifWriter gif(width, height, options.squarePixels ? TallPixelAspectByte : 0, options.sink);

    auto centis = [](vpc::Micros at) { return (at + 5000) / 10000; };
    ScreenRecordOptions record;
    record.seed = options.seed;
    record.speed = options.speed;
    record.cycles = options.cycles;
    record.status = options.status;
    ShowRecord shown = RecordShowScreens(show, record, [&](const vpc::ScreenView& screen, vpc::Micros at, bool) {
        showwriter::Palette dac;
        std::copy(screen.dac.begin(), screen.dac.end(), dac.begin());
        if (asIs) {
            gif.addFrame(screen.memory, WidenPalette(dac), centis(at));
        } else {
            gif.addFrame(ScaleFrame(screen.memory, scale, options.squarePixels).pixels, WidenPalette(dac), centis(at));
        }
    });
    GifRecording recording;
    recording.wholeCycle = shown.wholeCycle;
    recording.seconds = static_cast<double>(shown.length) / 1e6;
    recording.bytes = gif.finish(centis(shown.length));
    recording.frames = gif.framesWritten();
    recording.size = gif.bytesWritten();
    return recording;
}

}  // namespace authoring
