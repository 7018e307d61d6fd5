// lanterna build, check and template as a user runs them.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "authoring/player_template.h"
#include "fixtures.h"
#include "showwriter/player_image.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"

namespace {

namespace fs = std::filesystem;
using authoringtest::Lanterna;
using authoringtest::Listing;
using testsupport::ScratchDirectory;

// Two good pictures beside every script.
void Pictures(const ScratchDirectory& dir)
{
    // Tests quote these sizes and kinds: WritesTheShowAndSummarizesIt looks for "a.png: 640x480
    // PNG" and "b.jpg: 400x300 JPEG" in the progress lines, so a change here has to be made there
    // too.
    authoringtest::Save(dir.path() / "pictures" / "a.png", authoringtest::Gradient(640, 480));
    authoringtest::Save(dir.path() / "pictures" / "b.jpg", authoringtest::Gradient(400, 300, 2));
}

// A slide of 0.2 s with cuts; more gives other keys (they take the place
// of these defaults, since TOML allows a key once in a table).
std::string Slide(const std::string& image, const std::string& more = "")
{
    std::string text = "[[slide]]\nimage = \"pictures/" + image + "\"\n" + more;
    for (const char* line : {"duration = 0.2\n", "effect_in = \"cut\"\n", "effect_out = \"cut\"\n"}) {
        // The key is the text up to the first space, so "duration = 0.2" gives "duration", and the
        // default is dropped when more holds "duration =". The match is on text, not on TOML: a
        // key written in more without exactly one space before its equals sign would end up in the
        // table twice.
        std::string key = std::string(line).substr(0, std::string(line).find(' '));
        if (more.find(key + " =") == std::string::npos) text += line;
    }
    return text;
}

// One script that must be refused. The name in what becomes part of the test's name, so it may
// hold only letters, digits and underscores. The line counts from 1 within show.toml, and message
// is a part of the error text, not the whole of it.
struct BadBuild {
    const char* what;
    std::string script;
    int line;
    const char* message;
    int code = 2;  // 1: a picture that cannot be used
};

class BuildErrors : public testing::TestWithParam<BadBuild> {};

// Checks a refusal from four sides: the exit code, the line number, the reason, and a folder that
// is as it was. Nothing may appear on stdout, since the summary belongs to a build that succeeded.
TEST_P(BuildErrors, NameTheLineAndWriteNothing)
{
    const BadBuild& bad = GetParam();
    ScratchDirectory dir;
    Pictures(dir);
    // The text starts with the eight signature bytes of a real PNG, so the file is taken for a PNG
    // and fails while it is decoded. Without them the error could not speak of a damaged PNG file.
    authoringtest::WriteText(dir.path() / "pictures" / "broken.png", "\x89PNG\r\n\x1a\nthis is not a picture");
    authoringtest::WriteText(dir.path() / "show.toml", bad.script);
    // Taken after the last input is written and before the command runs, so that an output left
    // behind by the refused build makes the comparison at the end fail.
    auto before = Listing(dir.path());

    auto run = Lanterna(dir.path(), "build show.toml");
    EXPECT_EQ(run.code, bad.code) << run.err;
    EXPECT_NE(run.err.find("show.toml:" + std::to_string(bad.line) + ": error: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Listing(dir.path()), before);
}

const std::string BuildHead = "name = \"SHOW\"\n";

std::string Many(int count)
{
    std::string slides;
    for (int i = 0; i < count; ++i) slides += "[[slide]]\nimage = \"pictures/a.png\"\n";
    return slides;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BuildErrors,
    testing::Values(
        BadBuild{"missing_picture", BuildHead + Slide("a.png") + Slide("gone.png"), 8,
                 "cannot use the picture 'pictures/gone.png'", 1},
        BadBuild{"unreadable_picture", BuildHead + Slide("broken.png"), 3, "damaged or unsupported PNG file", 1},
        BadBuild{"unknown_effect", BuildHead + Slide("a.png", "effect_in = \"swirl\"\n"), 4, "unknown effect 'swirl'"},
        BadBuild{"seventy_one_slides", BuildHead + Many(71), 142, "at most 70 slides"},
        BadBuild{"root_name_too_long", "name = \"PINEWOODS\"\n" + Slide("a.png"), 1, "at most 8"},
        BadBuild{"root_name_bad_character", "name = \"PINE*\"\n" + Slide("a.png"), 1, "cannot be used"},
        BadBuild{"duration_negative", BuildHead + Slide("a.png", "duration = -3\n"), 4, "negative"},
        BadBuild{"duration_out_of_range", BuildHead + Slide("a.png", "duration = 99999\n"), 4, "out of range"},
        BadBuild{"duration_not_a_number", BuildHead + Slide("a.png", "duration = \"long\"\n"), 4, "must be a number"}),
    [](const testing::TestParamInfo<BadBuild>& info) { return std::string(info.param.what); });

// Follows one build from its summary and progress lines to the file itself, read back with
// InspectShowFile. Slide 1 gives no effect_in and so uses the default, and slide 2 gives its
// duration as a whole number, which has to be accepted as well as 0.5.
TEST(Build, WritesTheShowAndSummarizesIt)
{
    ScratchDirectory dir;
    Pictures(dir);
    authoringtest::WriteText(dir.path() / "show.toml",
                             BuildHead +
                                 "[[slide]]\nimage = \"pictures/a.png\"\nduration = 0.5\nkeep_palette = true\n"
                                 "effect_out = \"cut\"\n[[slide]]\nimage = \"pictures/b.jpg\"\nduration = 1\n"
                                 "effect_in = \"cut\"\neffect_out = \"cut\"\n");
    auto run = Lanterna(dir.path(), "build show.toml");
    // Fatal, because everything after it reads the summary or the file of a build that worked.
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("wrote SHOW.EXE: 2 slides"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("storage: "), std::string::npos) << run.out;
    // Slide 1 sets keep_palette, and the summary then counts a single palette for both slides.
    EXPECT_NE(run.out.find("palettes: 1 for 2 slides"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("quantization quality: lowest "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("one cycle lasts "), std::string::npos) << run.out;
    // Progress: one line a slide, stderr not being a terminal.
    EXPECT_NE(run.err.find("lanterna build: slide 1/2 pictures/a.png: 640x480 PNG, letterbox"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("lanterna build: slide 2/2 pictures/b.jpg: 400x300 JPEG"), std::string::npos) << run.err;
    // A carriage return is how the status line is rewritten in place on a terminal. Here stderr is
    // captured, so none may turn up among the lines.
    EXPECT_EQ(run.err.find('\r'), std::string::npos);

    auto info = showwriter::InspectShowFile(dir.path() / "SHOW.EXE");
    EXPECT_TRUE(info.ok());
    EXPECT_EQ(info.rootName, "SHOW");
    ASSERT_EQ(info.slides.size(), 2u);
    // The script gives no name for the slide; "A" comes from the file name a.png, without its
    // extension and in capitals.
    EXPECT_EQ(info.slides[0].name, "A");
    EXPECT_EQ(info.slides[0].keepPalette, 1);
    EXPECT_DOUBLE_EQ(info.slides[0].durationSeconds, 0.5);
    // Effects are stored as numbers, and "cut" is 0.
    EXPECT_EQ(info.slides[1].effectIn, 0);
    // The sources are 640x480 and 400x300, yet both slides hold the same number of pixels: each
    // picture is brought to the one frame size before it is stored.
    for (const auto& slide : info.slides) EXPECT_EQ(slide.pixelCount, 64000u);

    // Stored with the player this lanterna carries.
    auto bytes = authoringtest::ReadBytes(dir.path() / "SHOW.EXE");
    auto player = authoring::ChoosePlayerTemplate();
    // A show file starts with the player, its root name already filled in. Configuring the same
    // template with the same name must therefore give the first bytes of SHOW.EXE.
    auto configured = showwriter::ConfigurePlayer(player.bytes, "SHOW");
    // This has to come first and be fatal: std::equal below is given no end for bytes and would
    // read past it if the file were shorter than the player.
    ASSERT_GE(bytes.size(), configured.size());
    EXPECT_TRUE(std::equal(configured.begin(), configured.end(), bytes.begin()));
    // What the build carries depends on how it was made, so the warning is asked for only when the
    // chosen template is not the DOS player.
    if (!player.dosPlayer) {
        EXPECT_NE(run.err.find("warning: this lanterna was built without the DOS player"), std::string::npos);
    }
}

// What lies at the output path decides whether a build replaces it: its own
// kind of file always, another file only with --force, and never anything
// that is not a regular file.
struct InTheWay {
    // The make function puts the obstacle at the output path it is given. The refusal is looked
    // for in each run that must not replace it; it is empty for the earlier build, which is
    // replaced in both runs. The text in what may hold spaces, as the name generator below turns
    // them into underscores.
    const char* what;
    std::function<void(const fs::path&)> make;
    bool replacedWithoutForce;
    bool replacedWithForce;
    const char* refusal;
};

class BuildOutput : public testing::TestWithParam<InTheWay> {};

TEST_P(BuildOutput, ReplacesOnlyWhatItMay)
{
    const InTheWay& c = GetParam();
    // Each pass gets a scratch directory of its own. In a shared one the run without --force could
    // leave a finished show at the output path, and the run with it would meet that instead of the
    // obstacle.
    for (bool force : {false, true}) {
        ScratchDirectory dir;
        Pictures(dir);
        authoringtest::WriteText(dir.path() / "show.toml", BuildHead + Slide("a.png"));
        fs::path output = dir.path() / "SHOW.EXE";
        // Runs once the script and pictures are in place and just before the build. An ASSERT
        // inside make leaves only that function, and the test goes on.
        c.make(output);
        auto run = Lanterna(dir.path(), std::string("build show.toml") + (force ? " --force" : ""));
        bool replaced = force ? c.replacedWithForce : c.replacedWithoutForce;
        if (replaced) {
            EXPECT_EQ(run.code, 0) << c.what << ": " << run.err;
            EXPECT_TRUE(showwriter::InspectShowFile(output).ok()) << c.what;
        } else {
            EXPECT_EQ(run.code, 2) << c.what;
            EXPECT_NE(run.err.find(c.refusal), std::string::npos) << c.what << ": " << run.err;
            // Progress lines go to stderr as well, so exactly one newline means the output path
            // was turned down before any slide was reported.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BuildOutput,
    testing::Values(InTheWay{"an earlier build",
                             [](const fs::path& path) {
                                 // Made with the library rather than the command: a valid show of
                                 // one slide, each of its pixels 3. The build has to recognize it
                                 // as a show file by its content, although another script produced
                                 // it.
                                 showwriter::Slide slide;
                                 slide.pixels.assign(FrameSize, 3);
                                 authoringtest::WriteBytes(
                                     path, showwriter::BuildShowFile(authoring::ChoosePlayerTemplate().bytes, "SHOW",
                                                                     {slide}));
                             },
                             true, true, ""},
                    InTheWay{"a text file", [](const fs::path& path) { authoringtest::WriteText(path, "old"); }, false,
                             true, "SHOW.EXE' exists and is not a show file; use --force to replace it"},
                    InTheWay{"a folder", [](const fs::path& path) { fs::create_directory(path); }, false, false,
                             "SHOW.EXE': it is a folder"},
                    InTheWay{"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false,
                             false, "SHOW.EXE': it is a FIFO"},
                    InTheWay{"a symbolic link",
                             [](const fs::path& path) {
                                 // The target is a real file next to the link, and its relative
                                 // name is resolved from the link's own folder. The link is thus
                                 // not a dangling one, and leads to a text file that --force would
                                 // replace if it lay at the path itself; it is refused for being a
                                 // link.
                                 authoringtest::WriteText(path.parent_path() / "target.txt", "kept");
                                 fs::create_symlink("target.txt", path);
                             },
                             false, false, "SHOW.EXE': it is a symbolic link"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "an earlier build" becomes
        // "an_earlier_build". The cast matters because isalnum is undefined for a negative char.
        std::string name = info.param.what;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Both commands pass --force, so the refusal cannot be the usual one about a file that exists. A
// picture and the script itself are each tried as the output, and each must keep its content.
TEST(Build, NeverWritesOverItsInputs)
{
    ScratchDirectory dir;
    Pictures(dir);
    authoringtest::WriteText(dir.path() / "show.toml", BuildHead + Slide("a.png"));
    // Read before the command runs; reading it afterwards would compare the file with itself.
    auto picture = authoringtest::ReadBytes(dir.path() / "pictures" / "a.png");
    auto run = Lanterna(dir.path(), "build show.toml -o pictures/a.png --force");
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("one of the show's own input files"), std::string::npos) << run.err;
    EXPECT_EQ(authoringtest::ReadBytes(dir.path() / "pictures" / "a.png"), picture);
    auto script = Lanterna(dir.path(), "build show.toml -o show.toml --force");
    EXPECT_EQ(script.code, 2);
    EXPECT_EQ(authoringtest::ReadText(dir.path() / "show.toml"), BuildHead + Slide("a.png"));
}

// The output may have any name, but the player opens its show by root name, so a mismatch earns a
// warning while the build still succeeds. The name "pine" is also accepted in small letters and
// stored as PINE.
TEST(Build, WarnsWhenTheOutputIsNotNamedAfterTheRootName)
{
    ScratchDirectory dir;
    Pictures(dir);
    authoringtest::WriteText(dir.path() / "show.toml", "name = \"pine\"\n" + Slide("a.png"));
    auto run = Lanterna(dir.path(), "build show.toml -o out/OTHER.EXE");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("lanterna build: warning: out/OTHER.EXE: the root name is PINE, so the player looks for "
                           "PINE.EXE"),
              std::string::npos)
        << run.err;
    // The folder out did not exist: the build makes it and says so on stdout.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "out" / "OTHER.EXE"));
    EXPECT_NE(run.out.find("made the folder out\n"), std::string::npos) << run.out;
    // Played from the host, the file runs under the name its player opens.
    EXPECT_NE(run.out.find("one cycle lasts"), std::string::npos) << run.out;

    auto matching = Lanterna(dir.path(), "build show.toml -o out/pine.exe");
    EXPECT_EQ(matching.code, 0);
    // Names are compared without regard to case, so pine.exe fits the root name PINE and brings no
    // warning. The folder was made by the first build, so this one has nothing to say about it;
    // the two runs must stay in this order.
    EXPECT_EQ(matching.err.find("root name is"), std::string::npos) << matching.err;
    EXPECT_EQ(matching.out.find("made the folder"), std::string::npos) << matching.out;
}

// The key ends_show on the second slide ends up as option X in the stored slide. The summary must
// name the slide by its place in the show, counted from 1, while info.slides counts from 0.
TEST(Build, ReportsWhenTheShowEndsItself)
{
    ScratchDirectory dir;
    Pictures(dir);
    authoringtest::WriteText(dir.path() / "show.toml",
                             BuildHead + Slide("a.png") + Slide("b.jpg", "ends_show = true\n"));
    auto run = Lanterna(dir.path(), "build show.toml");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("the show ends itself after slide 2 (option X)"), std::string::npos) << run.out;
    auto info = showwriter::InspectShowFile(dir.path() / "SHOW.EXE");
    ASSERT_EQ(info.slides.size(), 2u);
    EXPECT_EQ(info.slides[1].options, "X");
}

// ---- Shows from a folder of pictures ------------------------------------------

// Pictures in natural order, with a file and a hidden picture that are
// not slides.
void FolderOfPictures(const fs::path& folder)
{
    // Natural order compares the numbers as numbers: img1, img2, img10. Plain byte order would put
    // img10.png before img2.jpg. The hidden file is a proper picture, so only its name keeps it
    // out. Callers pass a folder that does not exist yet and rely on Save to make it.
    authoringtest::Save(folder / "img10.png", authoringtest::Gradient(320, 240, 3));
    authoringtest::Save(folder / "img2.jpg", authoringtest::Gradient(400, 300, 2));
    authoringtest::Save(folder / "img1.png", authoringtest::Solid(640, 480, {200, 100, 50}));
    authoringtest::Save(folder / ".hidden.png", authoringtest::Gradient(320, 240));
    authoringtest::WriteText(folder / "notes.txt", "not a picture");
}

TEST(BuildFolder, MakesAShowOfItsPicturesInNaturalOrder)
{
    ScratchDirectory dir;
    FolderOfPictures(dir.path() / "Summer Trip");
    auto run = Lanterna(dir.path(),
                        "build 'Summer Trip' --duration 2 --effect-in 3 --effect-out CUT --fit fill "
                        "--keep-palette");
    ASSERT_EQ(run.code, 0) << run.err;
    // The folder's name gives the root name: in capitals, the space as an underscore, cut to eight
    // characters. "Summer Trip" becomes SUMMER_TRIP and then SUMMER_T.
    EXPECT_NE(run.out.find("wrote SUMMER_T.EXE: 3 slides"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("slide 1/3 img1.png: 640x480 PNG, fill"), std::string::npos) << run.err;
    auto info = showwriter::InspectShowFile(dir.path() / "SUMMER_T.EXE");
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info.rootName, "SUMMER_T");
    ASSERT_EQ(info.slides.size(), 3u);
    // Slide names come from the file names without their extensions. Their order shows that the
    // natural order reached the file, not just the progress lines.
    const char* const names[] = {"IMG1", "IMG2", "IMG10"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(info.slides[i].name, names[i]);
        EXPECT_DOUBLE_EQ(info.slides[i].durationSeconds, 2);
        // The options take an effect by number or by name in any case: 3 is stored as it is, and
        // CUT is stored as 0.
        EXPECT_EQ(info.slides[i].effectIn, 3);
        EXPECT_EQ(info.slides[i].effectOut, 0);
        EXPECT_EQ(info.slides[i].keepPalette, 1);
    }

    // -o names the show; without options the defaults of a script.
    run = Lanterna(dir.path(), "build 'Summer Trip' -o out/lake.exe");
    ASSERT_EQ(run.code, 0) << run.err;
    info = showwriter::InspectShowFile(dir.path() / "out" / "lake.exe");
    // The name of the output file wins over the name of the folder, which would have given
    // SUMMER_T again.
    EXPECT_EQ(info.rootName, "LAKE");
    ASSERT_EQ(info.slides.size(), 3u);
    // The defaults are effect 1, five seconds and no kept palette. The starter script written by
    // init spells out the same five seconds and calls its default effect "fade".
    EXPECT_EQ(info.slides[0].effectIn, 1);
    EXPECT_DOUBLE_EQ(info.slides[0].durationSeconds, 5);
    EXPECT_EQ(info.slides[0].keepPalette, 0);
}

// The lines of text that hold what.
std::vector<std::string> LinesWith(const std::string& text, const std::string& what)
{
    // Looks for plain text, not a pattern, and gives the lines back without their newlines, in the
    // order they stand. Callers that compare a whole line have to allow for the lost newline. A
    // last line without a newline is found too.
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(what) != std::string::npos) found.push_back(line);
    }
    return found;
}

// A picture of a folder or a pattern that cannot be used is left out with
// one warning, unless --strict; none left is an error, exit code 1 as a
// picture's error is.
TEST(BuildFolder, LeavesOutAPictureThatCannotBeUsed)
{
    ScratchDirectory dir;
    const fs::path photos = dir.path() / "photos";
    authoringtest::Save(photos / "a.png", authoringtest::Gradient(320, 240));
    authoringtest::Save(photos / "b.jpg", authoringtest::Gradient(400, 300, 2));
    authoringtest::WriteText(photos / "c.jpg", "\xff\xd8\xff this is not a photo");
    authoringtest::WriteText(dir.path() / "pattern.toml", "name = \"PATTERN\"\n[[slide]]\nimage = \"photos/*.jpg\"\n");
    authoringtest::WriteText(dir.path() / "named.toml", "name = \"NAMED\"\n[[slide]]\nimage = \"photos/c.jpg\"\n");
    authoringtest::WriteText(dir.path() / "bad" / "c.jpg", "\xff\xd8\xff this is not a photo");

    // With slides at 0 the output must not exist after the run. The rows share one directory, so
    // such an output must not be the name of a file that an earlier row wrote; strict.exe may
    // appear twice because both of its rows fail.
    struct Case {
        const char* arguments;
        int code;
        const char* output;
        size_t slides;        // in the show written (0: none written)
        const char* message;  // on the one line that names c.jpg
    };
    // The slide numbers in these messages count the pictures before any is left out. For the
    // folder photos the warning says slide 3, although the show written holds two; for the pattern
    // it is slide 2 of a show that ends up with one.
    const Case cases[] = {
        {"build photos", 0, "PHOTOS.EXE", 2, "warning: slide 3: the picture 'c.jpg' (photos/c.jpg) is left out: "},
        {"build photos --strict -o strict.exe", 1, "strict.exe", 0, "error: slide 3: cannot use the picture 'c.jpg'"},
        {"build pattern.toml", 0, "PATTERN.EXE", 1, "pattern.toml:3: warning: slide 2: the picture 'photos/c.jpg'"},
        {"build pattern.toml --strict -o strict.exe", 1, "strict.exe", 0, "pattern.toml:3: error: slide 2: cannot use"},
        // One a script names is an error, strict or not.
        {"build named.toml", 1, "NAMED.EXE", 0, "named.toml:3: error: slide 1: cannot use the picture 'photos/c.jpg'"},
        {"build bad -o bad.exe", 1, "bad.exe", 0, "warning: slide 1: the picture 'c.jpg' (bad/c.jpg) is left out: "},
    };
    for (const Case& c : cases) {
        auto run = Lanterna(dir.path(), c.arguments);
        EXPECT_EQ(run.code, c.code) << c.arguments << "\n" << run.err;
        auto named = LinesWith(run.err, "c.jpg");
        // Exactly one line may name the file. That also rules out a progress line for a picture
        // that was dropped.
        ASSERT_EQ(named.size(), 1u) << c.arguments << "\n" << run.err;
        EXPECT_NE(named[0].find(c.message), std::string::npos) << c.arguments << "\n" << run.err;
        // The two words go together: a warning says the picture is left out, an error does not.
        // The comparison holds when both are there or neither is.
        EXPECT_EQ(named[0].find("left out") != std::string::npos, named[0].find("warning") != std::string::npos);
        if (c.slides == 0) {
            EXPECT_FALSE(fs::exists(dir.path() / c.output)) << c.arguments;
            EXPECT_NE(run.err.find("nothing written"), std::string::npos) << c.arguments << "\n" << run.err;
            continue;
        }
        // The text stops at "slide" without an s, so it fits both "2 slides" and "1 slide".
        EXPECT_NE(run.out.find(std::string("wrote ") + c.output + ": " + std::to_string(c.slides) + " slide"),
                  std::string::npos)
            << c.arguments << "\n"
            << run.out;
        // Progress counts the pictures that remain. With c.jpg dropped from the folder's three,
        // the last line reads "slide 2/2", not "2/3".
        EXPECT_NE(run.err.find("slide " + std::to_string(c.slides) + "/" + std::to_string(c.slides) + " "),
                  std::string::npos)
            << run.err;
        auto info = showwriter::InspectShowFile(dir.path() / c.output);
        ASSERT_TRUE(info.ok()) << c.arguments;
        EXPECT_EQ(info.slides.size(), c.slides) << c.arguments;
    }
    // A folder none of whose pictures can be used.
    auto run = Lanterna(dir.path(), "build bad -o bad.exe");
    // The file c.jpg gets its warning first, as in the last row above; this second message
    // explains why the run failed all the same.
    EXPECT_NE(run.err.find("error: no picture is left for the show: its one picture cannot be used"), std::string::npos)
        << run.err;
}

// build DIR and init DIR name the files they leave out that are not
// pictures, in one line; hidden files and the folder's script are not
// counted.
TEST(BuildFolder, NamesTheFilesThatAreNotPictures)
{
    ScratchDirectory dir;
    FolderOfPictures(dir.path() / "photos");  // notes.txt and a hidden picture beside the pictures
    // With notes.txt this makes the two files that count. The hidden .DS_Store and the folder raw
    // must not raise the number.
    authoringtest::WriteText(dir.path() / "photos" / "photo.psd", "8BPS");
    authoringtest::WriteText(dir.path() / "photos" / ".DS_Store", "");
    fs::create_directories(dir.path() / "photos" / "raw");
    authoringtest::WriteText(dir.path() / "one" / "notes.txt", "not a picture");
    authoringtest::Save(dir.path() / "one" / "a.png", authoringtest::Gradient(320, 240));
    // The order of the rows matters: init writes photos/show.toml, and a build of photos after
    // that would use the script instead of the folder's pictures. The second init needs --force
    // because the first one left that script.
    const struct {
        const char* arguments;
        const char* line;  // "" for none
    } cases[] = {
        {"build photos -o a.exe",
         "lanterna build: photos: left out 2 files that are not pictures: notes.txt, photo.psd\n"},
        {"build one -o b.exe", "lanterna build: one: left out 1 file that is not a picture: notes.txt\n"},
        {"build one -o c.exe -q", ""},
        {"init photos", "lanterna init: left out 2 files that are not pictures: notes.txt, photo.psd\n"},
        // Its own script, written by the line before, is not counted.
        {"init photos --force", "lanterna init: left out 2 files that are not pictures: notes.txt, photo.psd\n"},
    };
    for (const auto& c : cases) {
        auto run = Lanterna(dir.path(), c.arguments);
        ASSERT_EQ(run.code, 0) << c.arguments << "\n" << run.err;
        auto lines = LinesWith(run.err, "left out");
        // An empty line in the table means that nothing may be said about files left out, which is
        // what -q asks for.
        if (*c.line == 0) {
            EXPECT_TRUE(lines.empty()) << c.arguments << "\n" << run.err;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.arguments << "\n" << run.err;
        // The whole line is compared, so the prefix, the count, the wording and the order of the
        // names are all fixed. LinesWith drops the newline, hence the one added here.
        EXPECT_EQ(lines[0] + "\n", c.line) << c.arguments;
    }
}

// A folder's own show.toml is what build DIR builds, unless --no-script.
TEST(BuildFolder, UsesTheFoldersScript)
{
    // The script names its picture as img2.jpg, without the folder, while the command runs one
    // level up. The build can find it only by looking from the script's folder.
    ScratchDirectory dir;
    FolderOfPictures(dir.path() / "photos");
    authoringtest::WriteText(dir.path() / "photos" / "show.toml",
                             "name = \"OWN\"\n[[slide]]\nimage = \"img2.jpg\"\nduration = 7\n");
    // The script holds one slide of 7 seconds and the folder three pictures with a default of 5,
    // so the slide count and the duration tell which of the two was built. The second row replaces
    // the OWN.EXE of the first without --force, because that is a show file.
    const struct {
        const char* arguments;
        const char* output;
        size_t slides;
        double seconds;  // of slide 1
        bool said;       // "using the script photos/show.toml"
    } cases[] = {
        {"build photos", "OWN.EXE", 1, 7, true},
        {"build photos -q", "OWN.EXE", 1, 7, false},
        {"build photos --no-script", "PHOTOS.EXE", 3, 5, false},
        {"build photos --no-script --duration 2 -o two.exe", "two.exe", 3, 2, false},
    };
    for (const auto& c : cases) {
        auto run = Lanterna(dir.path(), c.arguments);
        ASSERT_EQ(run.code, 0) << c.arguments << "\n" << run.err;
        EXPECT_EQ(LinesWith(run.err, "using the script").size(), c.said ? 1u : 0u) << c.arguments << "\n" << run.err;
        if (c.said) {
            // Searching backwards from position 0 can match only at the start, so this asks that
            // the line about the script be the first thing on stderr.
            EXPECT_EQ(run.err.rfind("lanterna build: using the script photos/show.toml\n", 0), 0u) << run.err;
        }
        auto info = showwriter::InspectShowFile(dir.path() / c.output);
        ASSERT_TRUE(info.ok()) << c.arguments;
        // Fatal, because the next line reads the first slide.
        ASSERT_EQ(info.slides.size(), c.slides) << c.arguments;
        EXPECT_DOUBLE_EQ(info.slides[0].durationSeconds, c.seconds) << c.arguments;
    }
    // The folder's options with its script, and --no-script without a
    // folder, are usage errors.
    const struct {
        const char* arguments;
        const char* message;
    } refusals[] = {
        {"build photos --duration 3", "photos/show.toml sets these in its own keys; build with --no-script"},
        {"build photos/show.toml --no-script", "--no-script is for a folder of pictures"},
    };
    // Both are refused with code 2. The options of a folder have no effect on a script with keys
    // of its own, so they are turned down rather than dropped in silence.
    for (const auto& c : refusals) {
        auto run = Lanterna(dir.path(), c.arguments);
        EXPECT_EQ(run.code, 2) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Pictures past the 70th are named in one warning, not one each.
TEST(BuildFolder, PicturesPastThe70thGetOneWarning)
{
    ScratchDirectory dir;
    // Four more than a show holds. The numbers are not padded, so the cut depends on natural
    // order: p71 to p74 are left over, whereas byte order would end with p73, p74, p8 and p9.
    for (int i = 1; i <= 74; ++i) {
        authoringtest::Save(dir.path() / "many" / ("p" + std::to_string(i) + ".png"),
                            authoringtest::Solid(320, 200, {0, 0, static_cast<uint8_t>(i)}));
    }
    // Three names are listed and dots stand for the rest. The build comes first because init
    // leaves a script in the folder, which a later build would use.
    const struct {
        const char* arguments;
        const char* line;
    } cases[] = {
        {"build many",
         "lanterna build: warning: many: 4 pictures past the 70th are left out (a show holds at most 70 "
         "slides): p71.png, p72.png, p73.png, ..."},
        {"init many",
         "lanterna init: warning: 4 pictures past the 70th are written as comments: a show holds at "
         "most 70 slides: p71.png, p72.png, p73.png, ..."},
    };
    for (const auto& c : cases) {
        auto run = Lanterna(dir.path(), c.arguments);
        ASSERT_EQ(run.code, 0) << c.arguments << "\n" << run.err;
        // Comparing with a list of one line checks the count and the full wording together.
        EXPECT_EQ(LinesWith(run.err, "at most 70 slides"), std::vector<std::string>{c.line}) << run.err;
    }
    // MANY.EXE comes from the first row; init writes only a script.
    auto info = showwriter::InspectShowFile(dir.path() / "MANY.EXE");
    EXPECT_EQ(info.slides.size(), 70u);
}

// The words a user reads come out right: a count of one in the singular, no
// empty brackets where a decoder gives no reason, a hint a shell and lanterna
// take as a path, a negative width as it is written.
TEST(BuildWords, ReadAsWritten)
{
    // Sets up one input for each row of the table below. The file empty.gif is made from a string
    // with an explicit length of 14, because its bytes include zeros and a plain C string would
    // end at the first of them.
    ScratchDirectory dir;
    Pictures(dir);
    authoringtest::WriteText(dir.path() / "one.toml", "name = \"ONE\"\n" + Slide("a.png", "ends_show = true\n"));
    // A screen descriptor, a trailer and no image: the decoder fails without a word.
    authoringtest::WriteText(dir.path() / "pictures" / "empty.gif", std::string("GIF89a\x01\0\x01\0\0\0\0;", 14));
    authoringtest::WriteText(dir.path() / "gif.toml", "name = \"GIF\"\n" + Slide("empty.gif"));
    // A BMP whose header claims a width of -100.
    std::vector<uint8_t> bmp(54 + 40, 0);
    // Writes a 32-bit number with its lowest byte first, as BMP headers store it. The value is
    // made unsigned before the shift, so a negative one is split into its two's complement bytes:
    // -100 becomes 9C FF FF FF.
    const auto put32 = [&bmp](size_t at, int32_t value) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    // In order: the file size of 94 bytes, the start of the pixels at 54, the size of the info
    // header at 40, the width of -100 and the height of 1.
    put32(2, static_cast<int32_t>(bmp.size())), put32(10, 54), put32(14, 40), put32(18, -100), put32(22, 1);
    // One plane and 32 bits a pixel. Both are 16-bit fields whose high bytes are already zero.
    bmp[26] = 1, bmp[28] = 32;
    authoringtest::WriteBytes(dir.path() / "pictures" / "wide.bmp", bmp);
    authoringtest::WriteText(dir.path() / "bmp.toml", "name = \"BMP\"\n" + Slide("wide.bmp"));
    // The first row exports ONE.EXE, so it has to exist before the table runs.
    ASSERT_EQ(Lanterna(dir.path(), "build one.toml").code, 0);
    // A folder whose name starts with a dash. It is given to init after "--", and the hint printed
    // must put "./" before it, or the command it suggests would take the name for an option.
    fs::create_directories(dir.path() / "-dir");
    fs::copy_file(dir.path() / "pictures" / "a.png", dir.path() / "-dir" / "a.png");

    // Each wrong text is what careless formatting would give. 18446744073709551516 is 2 to the
    // 64th less 100, which is a width of -100 shown as an unsigned 64-bit number.
    const struct {
        const char* arguments;
        const char* words;  // in stdout or stderr
        const char* wrong;  // in neither
    } cases[] = {
        {"export ONE.EXE --gif one.gif", ": 1 frame, ", "1 frames"},
        {"build gif.toml", "damaged or unsupported GIF file\n", "GIF file ()"},
        {"build bmp.toml", "its width is -100", "18446744073709551516"},
        {"init -- -dir", "build it with: lanterna build ./-dir/show.toml\n", "lanterna build -dir"},
    };
    for (const auto& c : cases) {
        auto run = Lanterna(dir.path(), c.arguments);
        // The words may be on either stream: a hint follows a command that worked, a reason one
        // that failed.
        const std::string all = run.out + run.err;
        EXPECT_NE(all.find(c.words), std::string::npos) << c.arguments << "\n" << all;
        EXPECT_EQ(all.find(c.wrong), std::string::npos) << c.arguments << "\n" << all;
    }
}

// Entries named like pictures that are no files (a FIFO, a dangling link, a
// device, a folder) are named in one warning, with what each is.
TEST(BuildFolder, NamesLikePicturesThatAreNoFilesGetOneWarning)
{
    ScratchDirectory dir;
    const fs::path folder = dir.path() / "odd";
    authoringtest::Save(folder / "a.png", authoringtest::Solid(320, 200, {0, 0, 9}));
    // Opening a FIFO to read waits until someone writes to it. A build that opened this entry
    // would hang, so its kind has to be found out without opening it.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink("nowhere.png", folder / "gone.jpg");
    // The link is followed before the entry is described, which is why null.bmp is called a device
    // and not a link.
    fs::create_symlink("/dev/null", folder / "null.bmp");
    fs::create_directory(folder / "album.gif");
    // The names are sorted, and three are listed. The FIFO pipe.png is the fourth and hides behind
    // the dots, though it is in the count.
    const std::string names = "album.gif (a folder), gone.jpg (a dangling link), null.bmp (a device), ...";
    const struct {
        const char* arguments;
        std::string line;
    } cases[] = {
        {"build odd", "lanterna build: warning: odd: left out 4 names of pictures that are not files: " + names},
        {"init odd", "lanterna init: warning: left out 4 names of pictures that are not files: " + names},
    };
    // The build runs before init for the same reason as in the tests above: init writes a
    // show.toml into the folder, and the build would then follow it.
    for (const auto& c : cases) {
        auto run = Lanterna(dir.path(), c.arguments);
        ASSERT_EQ(run.code, 0) << c.arguments << "\n" << run.err;
        EXPECT_EQ(LinesWith(run.err, "not files"), std::vector<std::string>{c.line}) << run.err;
    }
}

// Runs lanterna with arguments in folder, its output on a terminal (a
// pseudo-terminal) of the kind TERM names; all it wrote there.
std::string OnATerminal(const fs::path& folder, const std::string& arguments, const char* term)
{
    // The child gets the pseudo-terminal as its stdin, stdout and stderr, so both output streams
    // arrive here mixed in one text. The parent keeps the other end in terminal.
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        // A failed step in the child leaves with _exit, which neither runs the test program's exit
        // handlers nor writes out its buffered output a second time.
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("TERM", term, 1);
        // With exec the shell is replaced by lanterna, so the process waited for below is lanterna
        // itself. The arguments are left unquoted for the shell to split; the command's path is in
        // single quotes and must not hold one.
        std::string command = "exec '" + std::string(LANTERNA_COMMAND) + "' " + arguments;
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string text;
    // No child could be started. The empty text makes the searches for expected words in the
    // caller fail.
    if (child < 0) return text;
    char buffer[4096];
    // On Linux the read fails with an error, rather than returning 0, once the child has closed
    // its end; both stop the loop. Reading has to come before waitpid: a terminal buffers only so
    // much, and a child with more to write would wait for a reader that is itself waiting.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    return text;
}

// The status line is rewritten in place on a terminal, and left out on one
// that cannot do so (TERM=dumb), where only the lines stand.
TEST(Build, NoStatusLineOnADumbTerminal)
{
    ScratchDirectory dir;
    Pictures(dir);
    std::string xterm = OnATerminal(dir.path(), "build pictures -o a.exe", "xterm");
    std::string dumb = OnATerminal(dir.path(), "build pictures -o b.exe", "dumb");
    // The status line starts with a carriage return and the escape sequence that clears to the end
    // of the line, so a shorter text leaves nothing of a longer one behind.
    EXPECT_NE(xterm.find("\r\x1b[Klanterna build: loading slide 1/2"), std::string::npos) << xterm;
    EXPECT_NE(dumb.find("wrote b.exe: 2 slides"), std::string::npos) << dumb;
    // The escape character is what is looked for here, not the carriage return, because a terminal
    // by default turns each newline into a carriage return and a newline.
    EXPECT_EQ(dumb.find('\x1b'), std::string::npos) << dumb;
    EXPECT_EQ(dumb.find("loading slide"), std::string::npos) << dumb;
}

// The folder is the one filled with pictures before the run; arguments is what follows "build" and
// may name something else, such as the folder empty or a script.
struct FolderRefusal {
    const char* what;
    const char* folder;
    const char* arguments;
    const char* message;
};

class BuildFolderRefusals : public testing::TestWithParam<FolderRefusal> {};

TEST_P(BuildFolderRefusals, SayWhyAndWriteNothing)
{
    const FolderRefusal& c = GetParam();
    ScratchDirectory dir;
    FolderOfPictures(dir.path() / c.folder);
    // This script names a picture that does not exist here. The row that uses it expects a
    // complaint about the options and code 2, so the options have to be checked before the
    // pictures are looked at.
    authoringtest::WriteText(dir.path() / "show.toml", BuildHead + Slide("a.png"));
    fs::create_directories(dir.path() / "empty");
    auto before = Listing(dir.path());
    auto run = Lanterna(dir.path(), std::string("build ") + c.arguments);
    EXPECT_EQ(run.code, 2) << run.err;
    // The message starts with the command's own prefix and not with a script's name and line
    // number, since the fault lies in the arguments or the folder.
    EXPECT_EQ(run.err.rfind("lanterna build: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(Listing(dir.path()), before);
}

// DOS keeps device names reserved whatever the extension, so NUL.EXE is refused as an output just
// as the folder con is refused as a source of the root name. A name such as "+++" leaves no
// character to make a root name of.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildFolderRefusals,
    testing::Values(
        FolderRefusal{"device_name", "con", "con",
                      "no root name can be taken from the folder's name 'con': "
                      "the root name \"CON\" is the DOS device CON"},
        FolderRefusal{"no_usable_character", "+++", "+++", "'+++' holds no character a DOS file name can hold"},
        FolderRefusal{"output_a_device", "photos", "photos -o NUL.EXE", "the DOS device NUL"},
        FolderRefusal{"no_pictures", "photos", "empty", "the folder empty holds no pictures"},
        FolderRefusal{"bad_effect", "photos", "photos --effect-in swirl", "unknown effect 'swirl'"},
        FolderRefusal{"bad_fit", "photos", "photos --fit zoom", "--fit"},
        FolderRefusal{"options_with_a_script", "photos", "show.toml --duration 3", "are for a folder of pictures"}),
    [](const testing::TestParamInfo<FolderRefusal>& info) { return std::string(info.param.what); });

// The starter script must be valid untouched and give the same show as the folder it came from.
// The test goes from the script's text to the two builds and then to writing it again, each step
// using what the one before left in the scratch directory.
TEST(Init, WritesAStarterScriptThatBuildsAsItIs)
{
    ScratchDirectory dir;
    FolderOfPictures(dir.path() / "photos");
    auto run = Lanterna(dir.path(), "init photos");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "wrote photos/show.toml: 3 slides, root name PHOTOS\n"
              "build it with: lanterna build photos/show.toml\n");
    // Kept until the end, where the script written anew with --force has to be the same text.
    std::string script = authoringtest::ReadText(dir.path() / "photos" / "show.toml");
    // Every show-level key with its default, then a slide per picture.
    for (const char* line : {"\nname = \"PHOTOS\"\n", "\nduration = 5 ", "\neffect_in = \"fade\" ",
                             "\neffect_out = \"fade\" ", "\nfit = \"letterbox\" ", "\nbackground = \"#000000\" ",
                             "\ndither = 1.0 ", "\n[[slide]]\nimage = \"img1.png\"\ntitle = \"img1\"\n",
                             "\n[[slide]]\nimage = \"img2.jpg\"\n", "\n[[slide]]\nimage = \"img10.png\"\n"}) {
        // The newline that starts each pattern ties the key to the start of a line, so a key that
        // is commented out would not match.
        EXPECT_NE(script.find(line), std::string::npos) << line << " in\n" << script;
    }
    EXPECT_LT(script.find("img2.jpg"), script.find("img10.png"));
    EXPECT_EQ(script.find("hidden"), std::string::npos);
    EXPECT_EQ(script.find("notes"), std::string::npos);

    // Built as it is, it is the show of the folder.
    run = Lanterna(dir.path(), "build photos/show.toml -o init/PHOTOS.EXE");
    ASSERT_EQ(run.code, 0) << run.err;
    // No warning of the script's (a build without the DOS player warns of
    // that, whatever it builds).
    std::istringstream lines(run.err);
    // Lines are looked at one by one so that the one about the DOS player can be passed over while
    // a warning in any other still fails the test.
    for (std::string line; std::getline(lines, line);) {
        if (line.find("built without the DOS player") != std::string::npos) continue;
        EXPECT_EQ(line.find("warning"), std::string::npos) << line;
    }
    // Here --no-script is needed: init has left a show.toml in photos, and a plain build of the
    // folder would use it, comparing the script with itself. Separate output folders let both
    // files be called PHOTOS.EXE.
    run = Lanterna(dir.path(), "build photos --no-script -o folder/PHOTOS.EXE");
    ASSERT_EQ(run.code, 0) << run.err;
    auto fromInit = showwriter::InspectShowFile(dir.path() / "init" / "PHOTOS.EXE");
    auto fromFolder = showwriter::InspectShowFile(dir.path() / "folder" / "PHOTOS.EXE");
    EXPECT_EQ(fromInit.rootName, "PHOTOS");
    ASSERT_EQ(fromInit.slides.size(), 3u);
    ASSERT_EQ(fromFolder.slides.size(), 3u);
    // Names and titles show that init wrote down what the folder build works out by itself. Equal
    // data sizes and palettes show that the default keys in the script match the defaults of the
    // command.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fromInit.slides[i].name, fromFolder.slides[i].name);
        EXPECT_EQ(fromInit.slides[i].title, fromFolder.slides[i].title);
        EXPECT_EQ(fromInit.slides[i].dataSize, fromFolder.slides[i].dataSize);
        EXPECT_EQ(fromInit.slides[i].palette, fromFolder.slides[i].palette);
    }

    // Not written over without --force.
    authoringtest::WriteText(dir.path() / "photos" / "show.toml", "# mine\n");
    run = Lanterna(dir.path(), "init photos");
    EXPECT_EQ(run.code, 2);
    // The whole of stderr is compared, so nothing else may be printed. The file must still hold
    // the line that stands for the user's own work.
    EXPECT_EQ(run.err, "lanterna init: 'photos/show.toml' exists; use --force to replace it\n");
    EXPECT_EQ(authoringtest::ReadText(dir.path() / "photos" / "show.toml"), "# mine\n");
    run = Lanterna(dir.path(), "init photos --force");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(authoringtest::ReadText(dir.path() / "photos" / "show.toml"), script);
}

TEST(Init, AScriptElsewhereNamesThePicturesFromItsOwnFolder)
{
    // Four places are kept apart on purpose: the pictures, the folder init runs in, the script's
    // folder shows, and the folder work where the build runs. A path taken from the wrong one
    // would fail to find the pictures.
    ScratchDirectory dir;
    FolderOfPictures(dir.path() / "pictures" / "My Trip");
    fs::create_directories(dir.path() / "work");
    // No folder is named, so init takes the current one. Its output path climbs two levels to a
    // folder shows that does not exist yet.
    auto run = Lanterna(dir.path() / "pictures" / "My Trip", "init -o ../../shows/trip.toml");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("root name MY_TRIP"), std::string::npos) << run.out;
    std::string script = authoringtest::ReadText(dir.path() / "shows" / "trip.toml");
    EXPECT_NE(script.find("# Made of the folder's name, 'My Trip'.\nname = \"MY_TRIP\"\n"), std::string::npos)
        << script;
    // The path leads from shows to the picture, not from where init was run.
    EXPECT_NE(script.find("image = \"../pictures/My Trip/img1.png\""), std::string::npos) << script;
    run = Lanterna(dir.path() / "work", "build ../shows/trip.toml -q");
    ASSERT_EQ(run.code, 0) << run.err;
    // Pictures are looked for from the script's folder, but the show goes to the current folder,
    // under the root name MY_TRIP.
    EXPECT_TRUE(fs::exists(dir.path() / "work" / "MY_TRIP.EXE"));

    // A folder whose name makes no root name: the name line stays a
    // comment, and the build takes the script's name.
    FolderOfPictures(dir.path() / "nul");
    run = Lanterna(dir.path(), "init nul -o pics.toml");
    ASSERT_EQ(run.code, 0) << run.err;
    // The folder nul would give a DOS device as the root name. For init that is a warning and not
    // an error, because the script can still be written without a name.
    EXPECT_NE(run.err.find("warning: no root name could be made of the folder's name"), std::string::npos) << run.err;
    EXPECT_NE(authoringtest::ReadText(dir.path() / "pics.toml").find("\n# name = \"MYSHOW\"\n"), std::string::npos);
    run = Lanterna(dir.path(), "build pics.toml -q");
    ASSERT_EQ(run.code, 0) << run.err;
    // With the name line commented out, the stem of pics.toml supplies the root name.
    EXPECT_TRUE(fs::exists(dir.path() / "PICS.EXE"));

    // By now work holds the show built above but no picture, so there is nothing to write a script
    // about.
    run = Lanterna(dir.path(), "init work");
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("holds no pictures"), std::string::npos) << run.err;
}

// Without a name key the root name is the stem of -o, else of the script.
struct Unnamed {
    // The arguments follow the script's name. With a null rootName the build must be refused, and
    // message is looked for in stderr; otherwise it is looked for in stdout.
    const char* script;
    const char* arguments;
    const char* rootName;  // nullptr: refused
    const char* message;
};

TEST(Build, TheRootNameComesFromAFileNameWhenTheScriptHasNone)
{
    // A stem in small letters is put in capitals for the root name, but an output file keeps the
    // spelling given: Lake.exe holds the show LAKE. Unlike a folder's name, a file's stem is not
    // bent to fit: "my show" is refused for its space, and holidays2024 for its twelve characters.
    const Unnamed cases[] = {
        {"pinewood.toml", "", "PINEWOOD", "wrote PINEWOOD.EXE"},
        {"show.toml", "-o out/Lake.exe", "LAKE", "wrote out/Lake.exe"},
        {"my show.toml", "", nullptr,
         "no root name can be taken from the script's file name 'my show': the root "
         "name 'my show' cannot be used"},
        {"holidays2024.toml", "", nullptr, "the root name 'HOLIDAYS2024' has 12 characters"},
        {"show.toml", "-o aux.exe", nullptr, "the DOS device AUX"},
    };
    for (const Unnamed& c : cases) {
        // Adds the script's name to each failure message, as the checks in the loop do not say
        // which row they belong to.
        SCOPED_TRACE(c.script);
        ScratchDirectory dir;
        Pictures(dir);
        // There is no BuildHead in front, which is what leaves the script without a name key.
        authoringtest::WriteText(dir.path() / c.script, Slide("a.png"));
        // The script's name is quoted because one of them holds a space.
        auto run = Lanterna(dir.path(), std::string("build '") + c.script + "' " + c.arguments);
        if (c.rootName) {
            ASSERT_EQ(run.code, 0) << run.err;
            EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
            EXPECT_NE(run.out.find(std::string("root name ") + c.rootName), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.code, 2);
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            // Each refusal also tells the user the way out, whether the unusable name came from
            // the script or from -o.
            EXPECT_NE(run.err.find("add a line such as name = \"MYSHOW\""), std::string::npos) << run.err;
        }
    }
}

// A whole show is checked first, then a copy with two faults at once, to see that the first one
// found does not hide the second.
TEST(Check, NamesEveryProblemOfAShow)
{
    ScratchDirectory dir;
    Pictures(dir);
    authoringtest::WriteText(dir.path() / "show.toml", BuildHead + Slide("a.png") + Slide("b.jpg"));
    ASSERT_EQ(Lanterna(dir.path(), "build show.toml").code, 0);

    auto clean = Lanterna(dir.path(), "check SHOW.EXE");
    EXPECT_EQ(clean.code, 0) << clean.out;
    EXPECT_EQ(clean.out, "SHOW.EXE: no problems (2 slides, root name SHOW)\n");

    // Cut into the last image, and under another name.
    auto bytes = authoringtest::ReadBytes(dir.path() / "SHOW.EXE");
    // The images come last in the file, so dropping 100 bytes cuts slide 2 and leaves slide 1
    // whole. Saving the result as CUT.EXE adds the second problem, as the player would look for
    // SHOW.EXE.
    bytes.resize(bytes.size() - 100);
    authoringtest::WriteBytes(dir.path() / "CUT.EXE", bytes);
    auto cut = Lanterna(dir.path(), "check CUT.EXE");
    EXPECT_EQ(cut.code, 1);
    EXPECT_NE(cut.err.find("lanterna check: CUT.EXE: slide 2"), std::string::npos) << cut.err;
    EXPECT_NE(cut.err.find("lanterna check: CUT.EXE: the root name is SHOW, so the player looks for SHOW.EXE and will "
                           "not find this file"),
              std::string::npos)
        << cut.err;
    // Problems go to stderr line by line, and stdout gets only the count.
    EXPECT_EQ(cut.out, "CUT.EXE: 2 problems\n");
    // info finds the same problems.
    auto info = Lanterna(dir.path(), "info CUT.EXE");
    EXPECT_EQ(info.code, 1);
    // The text expected of info is that of check with the prefix changed on each line. The search
    // goes on from where the last match stood; the new prefix does not contain the old one, so the
    // loop moves forward and ends.
    std::string asInfo = cut.err;
    for (size_t at = asInfo.find("lanterna check: "); at != std::string::npos;
         at = asInfo.find("lanterna check: ", at)) {
        asInfo.replace(at, std::string("lanterna check: ").size(), "lanterna info: ");
    }
    EXPECT_EQ(info.err, asInfo);

    // Several files: the worst outcome is the exit code; a file that cannot
    // be read is named once.
    auto several = Lanterna(dir.path(), "check SHOW.EXE NONE.EXE CUT.EXE");
    // On their own the three files would give 0, 2 and 1. The highest is returned, and not that of
    // the last file.
    EXPECT_EQ(several.code, 2);
    EXPECT_NE(several.err.find("lanterna check: cannot read 'NONE.EXE': No such file or directory\n"),
              std::string::npos)
        << several.err;
    // NONE.EXE has no line on stdout, but it does not keep CUT.EXE after it from being checked.
    EXPECT_EQ(several.out, "SHOW.EXE: no problems (2 slides, root name SHOW)\nCUT.EXE: 2 problems\n");
}

TEST(Template, WritesTheUnconfiguredPlayer)
{
    ScratchDirectory dir;
    auto run = Lanterna(dir.path(), "template -o PLAYER.EXE");
    ASSERT_EQ(run.code, 0) << run.err;
    auto bytes = authoringtest::ReadBytes(dir.path() / "PLAYER.EXE");
    // The template is written byte for byte, with no root name filled in.
    EXPECT_EQ(bytes, authoring::ChoosePlayerTemplate().bytes);
    auto slot = showwriter::FindRootNameSlot(bytes);
    // Fatal, because the next line dereferences the slot.
    ASSERT_TRUE(slot.has_value());
    EXPECT_TRUE(showwriter::IsTemplateText(showwriter::SlotText(bytes, *slot)));

    // The file in the way is the very one this command wrote, with the same bytes, and it is still
    // refused without --force. A build is freer: it replaces an earlier show unasked.
    auto again = Lanterna(dir.path(), "template -o PLAYER.EXE");
    EXPECT_EQ(again.code, 2);
    EXPECT_NE(again.err.find("use --force"), std::string::npos);
}

#ifdef LANTERNA_DOS_TEMPLATE_PATH
// Compiled only when the build defines the path of the DOS player it made, since otherwise there
// is no file to compare with.
TEST(Template, IsTheDosPlayerThisBuildMade)
{
    auto dos = authoringtest::ReadBytes(LANTERNA_DOS_TEMPLATE_PATH);
    // An empty file would match an empty embedded template and the test would pass without
    // comparing anything.
    ASSERT_FALSE(dos.empty());
    auto embedded = authoring::EmbeddedDosTemplate();
    // With both ends given, std::equal also compares the lengths, so a template cut short does not
    // pass as a match.
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), dos.begin(), dos.end()));
}
#endif

}  // namespace
