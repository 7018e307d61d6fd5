// Building show files: what reads back through the inspector, the layout,
// what does not fit, and writing files without leaving partial ones behind.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "showwriter/show_builder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "player_decode.h"
#include "showwriter/player_image.h"
#include "showwriter/show_reader.h"
#include "showwriter/stored_image.h"

namespace {

namespace fs = std::filesystem;
using showwriter::BuildShowFile;
using showwriter::Slide;

// Three valid slides that differ in what they exercise: texts at their full length, a picture
// stored raw, and empty texts. The refusal cases start from these and spoil one thing, so the
// slides must stay acceptable to BuildShowFile.
std::vector<Slide> ThreeSlides()
{
    Slide first = fixtures::SolidSlide("FIRST", 12);
    first.title = "A title of 25 characters.";
    first.effectIn = 1;
    first.effectOut = 11;
    first.durationSeconds = 18.2;
    first.options = "F";

    Slide second;
    second.name = "NINECHARS";
    second.title = "";
    second.pixels = fixtures::StripedFrame();  // stored raw
    // Counts down from 63 to 0 and starts again at 63 for i = 64. The values stay within the 0..63
    // that a palette may hold, and a shifted palette would not compare equal.
    for (size_t i = 0; i < second.palette.size(); ++i) second.palette[i] = static_cast<uint8_t>(63 - i % 64);
    // 300 needs both bytes of the field, so a reader or writer that handled one byte would return
    // 44.
    second.effectIn = 300;
    second.keepPalette = true;
    // Zero is an accepted duration; the refusals begin below it.
    second.durationSeconds = 0;
    // Five characters are the most the options hold, and the trailing blanks have to come back as
    // they went in.
    second.options = "XF   ";

    Slide third = fixtures::SolidSlide("", 200);
    // One pixel of another colour splits the run, so the decoded picture shows whether runs end
    // and resume at the right place.
    third.pixels[FrameWidth * 100 + 5] = 1;
    third.durationSeconds = 2.5;
    return {first, second, third};
}

// Writes with BuildShowFile, reads with InspectShow, and compares the fields of each slide with
// what went in. The pictures go through PlayerDecode, so that the stored bytes are judged by their
// pixels and not by the form they are stored in.
TEST(BuildShowFile, ReadsBackThroughTheInspector)
{
    std::vector<Slide> slides = ThreeSlides();
    std::vector<uint8_t> file = BuildShowFile(showwriter::MinimalPlayerTemplate(), "PINEWOOD", slides);
    showwriter::ShowInfo info = showwriter::InspectShow(file, "PINEWOOD.EXE");

    // The streamed text is evaluated only when the check fails, so front() is not called on the
    // empty list of a good show.
    EXPECT_TRUE(info.ok()) << info.problems.front().message;
    EXPECT_EQ(info.rootName, "PINEWOOD");
    EXPECT_TRUE(info.rootNameFromSlot);
    // Putting the root name into the player must not change its length.
    EXPECT_EQ(info.playerImageSize, showwriter::MinimalPlayerTemplate().size());
    EXPECT_EQ(info.countByte, 3);
    // The loop below indexes info.slides, so a wrong count has to end the test here.
    ASSERT_EQ(info.slides.size(), 3u);
    for (size_t i = 0; i < slides.size(); ++i) {
        SCOPED_TRACE("slide " + std::to_string(i + 1));
        const auto& read = info.slides[i];
        EXPECT_EQ(read.name, slides[i].name);
        EXPECT_EQ(read.title, slides[i].title);
        EXPECT_EQ(read.options, slides[i].options);
        EXPECT_EQ(read.palette, slides[i].palette);
        EXPECT_EQ(read.effectIn, slides[i].effectIn);
        EXPECT_EQ(read.effectOut, slides[i].effectOut);
        // The record holds a number where a Slide holds a bool, hence the comparison with 0.
        EXPECT_EQ(read.keepPalette != 0, slides[i].keepPalette);
        EXPECT_EQ(read.modeNumber, ScreenModeNumber);
        // 18.2 has no exact Real48, so the stored bytes are compared and not the seconds.
        EXPECT_EQ(read.duration, showwriter::EncodeReal48(slides[i].durationSeconds));
        auto image = std::span<const uint8_t>(file).subspan(static_cast<size_t>(read.dataOffset), read.dataSize);
        EXPECT_EQ(fixtures::PlayerDecode(image), slides[i].pixels);
    }
    // The solid picture shrinks as runs, while the striped one is kept raw.
    EXPECT_EQ(info.slides[0].storage, showwriter::Storage::RunLength);
    EXPECT_EQ(info.slides[1].storage, showwriter::Storage::Raw);
}

TEST(BuildShowFile, LaysTheImagesOutBackToBackAfterTheCatalogue)
{
    std::vector<uint8_t> player = showwriter::MinimalPlayerTemplate();
    std::vector<uint8_t> file = BuildShowFile(player, "PINEWOOD", ThreeSlides());
    showwriter::ShowInfo info = showwriter::InspectShow(file, "PINEWOOD.EXE");
    ASSERT_EQ(info.slides.size(), 3u);

    // The running offset starts behind the catalogue and grows by the size of each image, so a gap
    // or an overlap shows at the first slide it affects.
    uint64_t next = showwriter::FirstImageOffset(3);
    // The count byte is at 25000 and each record takes 835 bytes, so three slides put the first
    // image at 25001 + 2505 = 27506.
    EXPECT_EQ(next, 25001u + 3 * 835);
    for (const auto& slide : info.slides) {
        EXPECT_EQ(static_cast<uint64_t>(slide.dataOffset), next) << "slide " << slide.number;
        next += slide.dataSize;
    }
    // After the loop the offset is the end of the last image, so nothing may follow it.
    EXPECT_EQ(file.size(), next);
    // Zero bytes from the end of the player to the catalogue.
    for (size_t i = player.size(); i < CatalogueOffset; ++i) ASSERT_EQ(file[i], 0) << "byte " << i;
}

// One way to spoil a good show. The root name has a default so that the cases about slides can
// leave it out.
struct RefusalCase {
    const char* what;
    std::function<void(std::vector<Slide>&)> spoil;
    std::string rootName = "SHOW";
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.what; }

class BuildShowFileRefuses : public testing::TestWithParam<RefusalCase> {};

// Each refusal has to be std::invalid_argument. A duration of 1e40 makes EncodeReal48 throw
// std::out_of_range, which is a sibling of that type and not derived from it, so it would not
// satisfy this check if it came through unchanged.
TEST_P(BuildShowFileRefuses, WhatDoesNotFit)
{
    std::vector<Slide> slides = ThreeSlides();
    GetParam().spoil(slides);
    EXPECT_THROW(BuildShowFile(showwriter::MinimalPlayerTemplate(), GetParam().rootName, slides), std::invalid_argument)
        << GetParam().what;
}

// The counts and lengths lie one step past what is accepted: 71 slides against 70, 10 characters
// in a name against 9, 26 in a title against 25, 6 in the options against 5, and 64 in a palette
// against 63.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildShowFileRefuses,
    testing::Values(RefusalCase{"no slides", [](auto& s) { s.clear(); }},
                    RefusalCase{"71 slides", [](auto& s) { s.resize(71, s[0]); }},
                    RefusalCase{"a name of 10 characters", [](auto& s) { s[1].name = "TENCHARSXX"; }},
                    RefusalCase{"a title of 26 characters", [](auto& s) { s[1].title = std::string(26, 'T'); }},
                    RefusalCase{"options of 6 characters", [](auto& s) { s[2].options = "XFXFXF"; }},
                    RefusalCase{"a picture one pixel short", [](auto& s) { s[2].pixels.pop_back(); }},
                    RefusalCase{"no picture", [](auto& s) { s[0].pixels.clear(); }},
                    RefusalCase{"a palette value of 64", [](auto& s) { s[0].palette[767] = 64; }},
                    RefusalCase{"a negative duration", [](auto& s) { s[0].durationSeconds = -1; }},
                    RefusalCase{"an endless duration",
                                [](auto& s) { s[0].durationSeconds = std::numeric_limits<double>::infinity(); }},
                    RefusalCase{"no duration", [](auto& s) { s[0].durationSeconds = std::nan(""); }},
                    RefusalCase{"a duration beyond a Real48", [](auto& s) { s[0].durationSeconds = 1e40; }},
                    RefusalCase{"a bad root name", [](auto&) {}, "TWO WORDS"}));

// The largest count accepted. All slides share one name, so names need not be unique.
TEST(BuildShowFile, TakesSeventySlides)
{
    std::vector<Slide> slides(70, fixtures::SolidSlide("SAME", 1));
    std::vector<uint8_t> file = BuildShowFile(showwriter::MinimalPlayerTemplate(), "SEVENTY", slides);
    showwriter::ShowInfo info = showwriter::InspectShow(file, "SEVENTY.EXE");
    EXPECT_TRUE(info.ok());
    EXPECT_EQ(info.slides.size(), 70u);
}

// LayOutShow writes what it is given without judging it: the count byte says 9 though there is one
// record, and a chunk may lie anywhere. That is what lets other tests build broken shows with it.
TEST(LayOutShow, PlacesChunksInTurnAndCutsToTheFileSize)
{
    showwriter::ShowLayout layout;
    layout.playerImage = {'M', 'Z', 1, 2};
    layout.countByte = 9;
    layout.records.resize(1);
    layout.records[0].fill(0x11);
    // The chunks are written in this order. The second overwrites the middle byte of the first,
    // and the third goes back to offset 100. The file ends at the furthest chunk end, 30000 + 3 =
    // 30003.
    layout.chunks = {{30000, {1, 2, 3}}, {30001, {7}}, {100, {0xAA}}};
    std::vector<uint8_t> file = showwriter::LayOutShow(layout);
    ASSERT_EQ(file.size(), 30003u);
    EXPECT_EQ(file[3], 2);
    EXPECT_EQ(file[100], 0xAA);
    EXPECT_EQ(file[CatalogueOffset], 9);
    // The record fills 25001 to 25835, its 835 bytes; the byte at 25836 is the first one behind it
    // and stays 0.
    EXPECT_EQ(file[CatalogueOffset + 1], 0x11);
    EXPECT_EQ(file[CatalogueOffset + 835], 0x11);
    EXPECT_EQ(file[CatalogueOffset + 836], 0);
    EXPECT_EQ(file[30000], 1);
    EXPECT_EQ(file[30001], 7);

    // A given size wins over the chunks: 25001 cuts the file right after the count byte, and 40000
    // makes it longer than its contents.
    layout.fileSize = 25001;
    EXPECT_EQ(showwriter::LayOutShow(layout).size(), 25001u);
    layout.fileSize = 40000;
    EXPECT_EQ(showwriter::LayOutShow(layout).size(), 40000u);
}

// A fresh folder for each test that writes files.
class WriteFile : public testing::Test {
protected:
    // The process id keeps test runs at the same time apart. The name of a parameterised test
    // contains a slash, so the path can be two folders deep and needs create_directories.
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::path(testing::TempDir()) /
                  (std::string("showwriter-") + test->name() + "-" + std::to_string(::getpid()));
        // An earlier process with the same id may have left a folder, and the tests count entries,
        // so it has to start empty.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A file that cannot be opened reads as empty, so a missing file fails a comparison with
    // non-empty bytes.
    static std::vector<uint8_t> Contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts what is directly in the folder, names with a leading dot included, which is how a
    // partial file left behind is noticed.
    size_t Entries() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
};

// A count of one entry means that the partial file has become SHOW.EXE or is gone.
TEST_F(WriteFile, WritesANewFileAndLeavesNothingElse)
{
    std::vector<uint8_t> bytes = {1, 2, 3};
    showwriter::WriteFileAtomically(folder_ / "SHOW.EXE", bytes, false);
    EXPECT_EQ(Contents(folder_ / "SHOW.EXE"), bytes);
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(WriteFile, KeepsAnExistingFileUnlessToldToReplaceIt)
{
    fs::path path = folder_ / "SHOW.EXE";
    showwriter::WriteFileAtomically(path, std::vector<uint8_t>{1}, false);
    // The refusal must leave the old contents alone, which the next line checks before the
    // replacement is allowed.
    EXPECT_THROW(showwriter::WriteFileAtomically(path, std::vector<uint8_t>{2}, false), showwriter::FileExistsError);
    EXPECT_EQ(Contents(path), std::vector<uint8_t>{1});
    showwriter::WriteFileAtomically(path, std::vector<uint8_t>{3, 4}, true);
    EXPECT_EQ(Contents(path), (std::vector<uint8_t>{3, 4}));
    EXPECT_EQ(Entries(), 1u);
}

// The missing folder must not be created on the way, so the outer one stays empty.
TEST_F(WriteFile, FailsInAMissingFolder)
{
    EXPECT_THROW(showwriter::WriteFileAtomically(folder_ / "nowhere" / "SHOW.EXE", std::vector<uint8_t>{1}, false),
                 std::runtime_error);
    EXPECT_EQ(Entries(), 0u);
}

// The permission to replace covers files only: the folder stays, and no partial file is left
// beside it.
TEST_F(WriteFile, DoesNotReplaceAFolder)
{
    fs::create_directory(folder_ / "SHOW.EXE");
    EXPECT_THROW(showwriter::WriteFileAtomically(folder_ / "SHOW.EXE", std::vector<uint8_t>{1}, true),
                 std::runtime_error);
    EXPECT_TRUE(fs::is_directory(folder_ / "SHOW.EXE"));
    EXPECT_EQ(Entries(), 1u);
}

// The partial file says what it is, and is gone whether the writer commits
// or gives up.
TEST_F(WriteFile, NamesItsPartialFileForWhatItIsAndLeavesNoneBehind)
{
    fs::path path = folder_ / "SHOW.EXE";
    {
        // This writer is destroyed at the end of the block without commit(), which has to remove
        // its partial file.
        showwriter::AtomicFileWriter writer(path, false);
        std::string name = writer.temporaryPath().filename().string();
        std::string prefix = ".SHOW.EXE.lanterna-partial-" + std::to_string(::getpid()) + "-";
        // rfind with position 0 can match only at the start, so this asks whether the name begins
        // with the prefix.
        EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
        EXPECT_EQ(name.size(), prefix.size() + 16) << name;
        // The partial file exists as soon as the writer does, before the first write.
        EXPECT_TRUE(fs::is_regular_file(writer.temporaryPath()));
        writer.write(std::vector<uint8_t>{1, 2});
        // The final name must not appear before commit(), or a reader could find half a file.
        EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_EQ(Entries(), 0u);
    // The same path can be written again after a writer gave up; here two writes are joined in
    // order and committed.
    showwriter::AtomicFileWriter writer(path, false);
    writer.write(std::vector<uint8_t>{1, 2});
    writer.write(std::vector<uint8_t>{3});
    writer.commit();
    EXPECT_EQ(Contents(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Entries(), 1u);
}

// A writer in a process ended by SIGINT, SIGTERM or SIGHUP (sent by another
// process while the partial file is open) removes its partial file; then
// the signal takes its former course: the default ends the process with the
// signal, a handler of the program's own runs, an ignored signal stays
// ignored (and the file is written).
struct SignalCase {
    // Also used as the end of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* what;
    int signal;
    void (*before)(int);  // the disposition before the writer: SIG_DFL, SIG_IGN or a handler
    int exitCode;         // -1: ended by the signal
    bool written;         // the file is in place at the end
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.what; }

// Ends the process with a code that differs from the child's own 0, 20 and 21, so that code 7
// proves that this handler ran. _exit may be called from a signal handler; exit may not.
extern "C" void ExitSeven(int) { ::_exit(7); }

// WriteFile already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test.
class WriteFileSignals : public WriteFile, public testing::WithParamInterface<SignalCase> {};

// The child opens a writer, sends the partial file's name through one pipe and waits on the other.
// The parent reads the name, sends the signal, and looks at how the child ended and what is left
// in the folder.
TEST_P(WriteFileSignals, RemoveThePartialFile)
{
    const SignalCase& c = GetParam();
    fs::path path = folder_ / "SHOW.EXE";
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path, so it does not return into the test runner or
    // remove the folder in TearDown. The disposition is set before the writer exists, because the
    // writer has to respect what it finds.
    if (child == 0) {
        ::signal(c.signal, c.before);
        showwriter::AtomicFileWriter writer(path, true);
        writer.write(std::vector<uint8_t>(100000, 7));
        std::string name = writer.temporaryPath().string() + "\n";
        // The name goes out after the partial file is open and written, so the parent's signal
        // cannot arrive too early.
        if (::write(toParent[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) ::_exit(20);
        char go = 0;
        if (::read(toChild[0], &go, 1) != 1) ::_exit(21);  // the parent says when
        writer.commit();
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    // The parent has closed its own writing end, so if the child dies first, read returns 0 and
    // the loop ends with an empty name instead of waiting for ever.
    std::string partial;
    char ch = 0;
    while (::read(toParent[0], &ch, 1) == 1 && ch != '\n') partial += ch;
    ASSERT_FALSE(partial.empty());
    // Checked before the signal is sent; otherwise its absence later would prove nothing.
    EXPECT_TRUE(fs::exists(partial));
    ASSERT_EQ(::kill(child, c.signal), 0);
    if (c.before == SIG_IGN) {
        // Ignored: the child goes on when told to.
        ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    }
    // Waiting for the child's end comes before the checks of the folder, since the cleanup happens
    // in the child.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(toParent[0]);
    ::close(toChild[1]);
    // A negative code asks for death by the signal itself: a child that cleaned up and then called
    // exit would fail here.
    if (c.exitCode < 0) {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    }
    EXPECT_FALSE(fs::exists(partial)) << partial;
    EXPECT_EQ(fs::exists(path), c.written);
    EXPECT_EQ(Entries(), c.written ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFileSignals,
                         testing::Values(SignalCase{"SIGINT", SIGINT, SIG_DFL, -1, false},
                                         SignalCase{"SIGTERM", SIGTERM, SIG_DFL, -1, false},
                                         SignalCase{"SIGHUP", SIGHUP, SIG_DFL, -1, false},
                                         SignalCase{"SIGTERM_with_a_handler", SIGTERM, ExitSeven, 7, false},
                                         SignalCase{"SIGINT_with_a_handler", SIGINT, ExitSeven, 7, false},
                                         SignalCase{"SIGHUP_ignored", SIGHUP, SIG_IGN, 0, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// Once no partial file is open, the signals are as they were.
TEST_F(WriteFile, GivesTheSignalsBackWhenDone)
{
    // A null new action makes sigaction only report the current one. The word struct is needed
    // because a function has the same name.
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    showwriter::WriteFileAtomically(folder_ / "SHOW.EXE", std::vector<uint8_t>{1}, true);
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Partial files that a writer killed (SIGKILL) left behind are removed by
// the next writer of the same file: those of processes that no longer run,
// and those not written to for 10 minutes.  A partial file of a process
// that runs, of another file, or named otherwise, stays.
TEST_F(WriteFile, TheNextWriterRemovesStalePartialFilesOnly)
{
    // A child that ends at once gives an id without a process. It has to be waited for, because an
    // ended child keeps its id until then.
    pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    // The parent process stands for a running process other than this one.
    const std::string alive = std::to_string(::getppid());
    const std::string mine = std::to_string(::getpid());
    const std::string gone = std::to_string(dead);
    const std::string hex = "0123456789abcdef";

    struct Leftover {
        std::string name;
        bool old;  // last written 11 minutes ago
        bool removed;
    };
    // A process id in the name decides for fresh files, and age decides for old ones even if the
    // process runs. The .tmp form carries no id, so only age counts there. A name without the 16
    // hex digits, or without the leading dot, stays even when it is old and its process is gone.
    const std::vector<Leftover> leftovers = {
        {".SHOW.EXE.lanterna-partial-" + gone + "-" + hex, false, true},
        {".SHOW.EXE.lanterna-partial-" + alive + "-" + hex, false, false},
        {".SHOW.EXE.lanterna-partial-" + alive + "-fedcba9876543210", true, true},
        {".SHOW.EXE.lanterna-partial-" + mine + "-" + hex, false, false},
        {".SHOW.EXE.lanterna-partial-" + mine + "-fedcba9876543211", true, true},
        {".SHOW.EXE." + hex + ".tmp", true, true},  // an earlier version's
        {".SHOW.EXE.fedcba9876543210.tmp", false, false},
        {".OTHER.EXE.lanterna-partial-" + gone + "-" + hex, false, false},
        {".SHOW.EXE.lanterna-partial-" + gone + "-xyz", true, false},
        {".SHOW.EXE.lanterna-partial-" + gone, true, false},
        {"SHOW.EXE.lanterna-partial-" + gone + "-" + hex, true, false},
        {".SHOW.EXE.bak", true, false},
    };
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(11);
    std::vector<fs::path> expected;
    for (const auto& leftover : leftovers) {
        fs::path file = folder_ / leftover.name;
        // The stream is a temporary and closes at the end of this statement, so its write cannot
        // overwrite the time set on the next line.
        std::ofstream(file) << "partial";
        if (leftover.old) fs::last_write_time(file, old);
        if (leftover.removed) expected.push_back(file);
    }
    // Asked before the write, while all the leftovers are still there. Both lists are sorted
    // because a folder is listed in no fixed order.
    std::vector<fs::path> stale = showwriter::StalePartialFiles(folder_ / "SHOW.EXE");
    std::sort(stale.begin(), stale.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stale, expected);

    showwriter::WriteFileAtomically(folder_ / "SHOW.EXE", std::vector<uint8_t>{1}, true);
    for (const auto& leftover : leftovers) {
        EXPECT_EQ(fs::exists(folder_ / leftover.name), !leftover.removed) << leftover.name;
    }
}

}  // namespace
