// Image patterns: what a component pattern matches, the natural order, and
// which files of a folder tree a pattern finds.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/player_run.h"
#include "authoring/picture_glob.h"
#include "authoring/show_script.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScratchDirectory;

struct Match {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(Glob, ComponentPatterns)
{
    const Match cases[] = {
        {"*.jpg", "lake.jpg", true},
        {"*.jpg", "lake.jpeg", false},
        {"*.jpg", ".jpg", true},  // hidden names are left out by the walk, not by the matcher
        {"*", "", true},
        {"img?.png", "img1.png", true},
        {"img?.png", "img10.png", false},
        {"img*.png", "img.png", true},
        {"*a*b*c", "xaxxbxxc", true},
        {"*a*b*c", "xaxxcxxb", false},
        {"[abc]x", "bx", true},
        {"[abc]x", "dx", false},
        {"[a-c]x", "cx", true},
        {"[!a-c]x", "cx", false},
        {"[^a-c]x", "dx", true},
        {"[]]x", "]x", true},  // a ] first in the list is one
        {"[a-]", "-", true},
        {"[", "[", true},  // an unclosed [ stands for itself
        {"a[b", "a[b", true},
        {"\\*.png", "*.png", true},  // a backslash makes * itself
        {"\\*.png", "x.png", false},
        {"photo[0-9][0-9].JPG", "photo07.JPG", true},
        // The extension in any case (cameras write .JPG), the rest of the
        // name as the file system's names are.
        {"photo[0-9][0-9].JPG", "photo07.jpg", true},
        {"*.jpg", "IMG_1.JPG", true},
        {"*.jpg", "IMG_1.Jpg", true},
        {"*.j?g", "IMG_1.JPG", true},
        {"*.[jJ]p*g", "IMG_1.JPEG", true},
        {"*.jpg", "IMG_1.JPEG", false},
        {"*.jpg", "lake.jpg.PNG", false},
        {"img*.jpg", "IMG1.JPG", false},
        {"IMG.*", "img.jpg", false},
        {"a\\.jpg", "a.JPG", false},  // an escaped dot is no extension's
        {"a[.]jpg", "a.JPG", false},  // nor one within a class
        {"**", "anything", true},
    };
    for (const Match& c : cases) {
        EXPECT_EQ(authoring::GlobMatch(c.pattern, c.name), c.matches) << c.pattern << " on " << c.name;
    }
}

TEST(Glob, NaturalOrder)
{
    const std::vector<std::string> sorted = {"img",
                                             "img0",
                                             "img01",
                                             "img1",
                                             "img2",
                                             "IMG3",
                                             "img10",
                                             "img10a",
                                             "img10b",
                                             "img100",
                                             "img99999999999999999999",
                                             "imga",
                                             "z"};
    std::vector<std::string> shuffled = sorted;
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::sort(shuffled.begin(), shuffled.end(),
                  [](const std::string& a, const std::string& b) { return authoring::NaturalLess(a, b); });
        EXPECT_EQ(shuffled, sorted);
    }
    EXPECT_FALSE(authoring::NaturalLess("same", "same"));
}

void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

struct Expansion {
    const char* pattern;
    std::vector<std::string> found;
};

TEST(Glob, ExpandsOverTheFolderTree)
{
    ScratchDirectory dir;
    const fs::path base = dir.path();
    for (const char* name : {"photos/img1.jpg", "photos/img2.jpg", "photos/img10.jpg", "photos/IMG3.JPG",
                             "photos/notes.txt", "photos/.hidden.jpg", "photos/trip/a.jpg", "photos/trip/deep/b.jpg",
                             "photos/.cache/c.jpg", "other/d.png", "top.png"}) {
        Touch(base / name);
    }
    fs::create_directories(base / "photos" / "folder.jpg");  // a folder is never a picture

    const Expansion cases[] = {
        {"photos/*.jpg", {"photos/img1.jpg", "photos/img2.jpg", "photos/IMG3.JPG", "photos/img10.jpg"}},
        {"photos/img?.*", {"photos/img1.jpg", "photos/img2.jpg"}},
        {"photos/[Ii][Mm][Gg]*", {"photos/img1.jpg", "photos/img2.jpg", "photos/IMG3.JPG", "photos/img10.jpg"}},
        {"photos/.*.jpg", {"photos/.hidden.jpg"}},
        {"photos/**/*.jpg",
         {"photos/img1.jpg", "photos/img2.jpg", "photos/IMG3.JPG", "photos/img10.jpg", "photos/trip/a.jpg",
          "photos/trip/deep/b.jpg"}},
        {"**/*.png", {"other/d.png", "top.png"}},
        {"*/trip/*.jpg", {"photos/trip/a.jpg"}},
        {"photos/trip/**", {"photos/trip/a.jpg", "photos/trip/deep/b.jpg"}},
        {"photos/*.gif", {}},
        {"missing/*.jpg", {}},
        {"top.png", {"top.png"}},
        // Consecutive ** are one; ** on either side of a name.
        {"photos/**/**/*.jpg",
         {"photos/img1.jpg", "photos/img2.jpg", "photos/IMG3.JPG", "photos/img10.jpg", "photos/trip/a.jpg",
          "photos/trip/deep/b.jpg"}},
        {"**/trip/**/*.jpg", {"photos/trip/a.jpg", "photos/trip/deep/b.jpg"}},
        {"**/deep/*", {"photos/trip/deep/b.jpg"}},
        {"photos/trip/../*.jpg",
         {"photos/trip/../img1.jpg", "photos/trip/../img2.jpg", "photos/trip/../IMG3.JPG", "photos/trip/../img10.jpg"}},
    };
    for (const Expansion& c : cases) {
        EXPECT_EQ(authoring::ExpandGlob(base, c.pattern), c.found) << c.pattern;
    }

    // An absolute pattern is written as it is given.
    std::string absolute = (base / "other").generic_string() + "/*.png";
    EXPECT_EQ(authoring::ExpandGlob("unused", absolute),
              std::vector<std::string>{(base / "other" / "d.png").generic_string()});

    // The pictures of a folder: only its own, by extension, not hidden.
    EXPECT_EQ(authoring::PicturesInFolder(base / "photos"),
              (std::vector<std::string>{"img1.jpg", "img2.jpg", "IMG3.JPG", "img10.jpg"}));
    // And the other files: not hidden ones, folders, or the folder's script.
    Touch(base / "photos" / "show.toml");
    Touch(base / "photos" / "photo10.psd");
    Touch(base / "photos" / "photo9.psd");
    EXPECT_EQ(authoring::OtherFilesInFolder(base / "photos"),
              (std::vector<std::string>{"notes.txt", "photo9.psd", "photo10.psd"}));
}

// A chain of folders 40 deep: a pattern of six ** (in a row, or each
// between names) walks it once, not once for each way the ** could share
// out the folders between them.
TEST(Glob, ManyDoubleStarsWalkTheTreeOnce)
{
    ScratchDirectory dir;
    std::string chain;
    for (int i = 0; i < 40; ++i) chain += "d/";
    Touch(dir.path() / (chain + "end.png"));
    Touch(dir.path() / "d/d/top.png");
    const Expansion cases[] = {
        {"**/**/**/**/**/**/end.png", {chain + "end.png"}},
        {"**/d/**/d/**/d/**/d/**/d/**/*.png", {chain + "end.png"}},
        {"**/d/**/d/**/d/**/d/**/d/**/top.png", {}},  // only two folders above it
        {"d/**/d/**/*.png", {chain + "end.png", "d/d/top.png"}},
    };
    for (const Expansion& c : cases) {
        EXPECT_EQ(authoring::ExpandGlob(dir.path(), c.pattern), c.found) << c.pattern;
    }
}

// The walk stops at a depth and at a count of entries, with the reason.
TEST(Glob, TheWalkIsBounded)
{
    ScratchDirectory dir;
    Touch(dir.path() / "a/b/c/d/e/f/deep.png");
    for (int i = 0; i < 20; ++i) Touch(dir.path() / ("wide/" + std::to_string(i) + ".png"));
    const struct {
        const char* pattern;
        authoring::GlobLimits limits;
        const char* error;  // a part of it, or "" for none
    } cases[] = {
        {"**/deep.png", {6, 1000}, ""},
        {"**/deep.png", {5, 1000}, "it reaches more than 5 folders deep (at a/b/c/d/e/f/)"},
        {"a/b/c/d/e/f/deep.png", {5, 1000}, "more than 5 folders deep"},
        {"wide/*.png", {64, 20}, ""},
        {"wide/*.png", {64, 19}, "it looks at more than 19 files and folders (in wide/)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        authoring::GlobMatches matches = authoring::MatchGlob(dir.path(), c.pattern, c.limits);
        if (*c.error) {
            EXPECT_NE(matches.error.find(c.error), std::string::npos) << matches.error;
        } else {
            EXPECT_EQ(matches.error, "");
            EXPECT_FALSE(matches.paths.empty());
        }
    }
    // With the real bounds, a chain deeper than they allow is an error.
    std::string chain;
    for (size_t i = 0; i <= authoring::MaxGlobDepth; ++i) chain += "d/";
    Touch(dir.path() / (chain + "x.png"));
    EXPECT_THROW(authoring::ExpandGlob(dir.path(), "**/x.png"), authoring::GlobError);
}

// The pictures that only the case of a name, outside the extension, keeps
// out of a pattern.
TEST(Glob, PicturesLeftOutOnlyByCase)
{
    ScratchDirectory dir;
    for (const char* name : {"photos/IMG_1.JPG", "photos/IMG_2.jpeg", "photos/img_3.jpg", "photos/IMG_4.TXT",
                             "photos/.IMG_5.JPG", "photos/trip/IMG_6.JPG", "Photos2/img_7.jpg"}) {
        Touch(dir.path() / name);
    }
    const struct {
        const char* pattern;
        std::vector<std::string> found, caseOnly;
    } cases[] = {
        {"photos/img_*.jpg", {"photos/img_3.jpg"}, {"photos/IMG_1.JPG"}},
        {"photos/img_*", {"photos/img_3.jpg"}, {"photos/IMG_1.JPG", "photos/IMG_2.jpeg"}},  // not the .TXT
        {"photos/*.jpg", {"photos/IMG_1.JPG", "photos/img_3.jpg"}, {}},                     // the extension in any case
        {"photos/**/img_?.jpg", {"photos/img_3.jpg"}, {"photos/IMG_1.JPG", "photos/trip/IMG_6.JPG"}},
        {"photos/[a-z]*.jpg", {"photos/img_3.jpg"}, {"photos/IMG_1.JPG"}},
        {"[pP]hotos*/img_*.jpg", {"photos/img_3.jpg", "Photos2/img_7.jpg"}, {"photos/IMG_1.JPG"}},
        {"photos*/img_*.jpg", {"photos/img_3.jpg"}, {"photos/IMG_1.JPG"}},  // not Photos2: folders are not reported
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        authoring::GlobMatches matches = authoring::MatchGlob(dir.path(), c.pattern);
        EXPECT_EQ(matches.paths, c.found);
        EXPECT_EQ(matches.caseOnly, c.caseOnly);
    }
}

// What a script says of them: a warning with the count and one of them,
// or the reason beside "no picture matches"; and a walk past its bounds is
// an error at the pattern's line.
TEST(Glob, ScriptsSayWhatCaseAndBoundsLeaveOut)
{
    ScratchDirectory dir;
    for (const char* name : {"photos/IMG_1.JPG", "photos/IMG_2.JPG", "photos/lake.jpg", "camera/DSC_1.JPG"}) {
        Touch(dir.path() / name);
    }
    std::string chain;
    for (size_t i = 0; i <= authoring::MaxGlobDepth; ++i) chain += "d/";
    Touch(dir.path() / (chain + "x.png"));
    const struct {
        const char* pattern;
        bool ok;
        std::string message;  // the one diagnostic, or "" for none
    } cases[] = {
        {"photos/*.jpg", true, ""},
        {"photos/[a-z]*.jpg", true,
         "show.toml:3: warning: slide 1: the pattern 'photos/[a-z]*.jpg' leaves out 2 pictures that differ from it "
         "only in case, such as photos/IMG_1.JPG (only the extension is matched in any case)"},
        {"camera/dsc_*.jpg", false,
         "show.toml:3: error: slide 1: no picture matches the pattern 'camera/dsc_*.jpg' (in " + dir.path().string() +
             "); it leaves out 1 picture that differs from it only in case, such as "
             "camera/DSC_1.JPG (only the extension is matched in any case)"},
        {"**/x.png", false,
         "show.toml:3: error: slide 1: the pattern '**/x.png' cannot be followed: it reaches more than 64 folders "
         "deep (at " +
             chain + "); a pattern looks at most that deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto result = authoring::ParseShowScriptText(
            "name = \"SHOW\"\n[[slide]]\nimage = \"" + std::string(c.pattern) + "\"\n", dir.path() / "show.toml");
        EXPECT_EQ(result.ok(), c.ok);
        ASSERT_EQ(result.diagnostics.size(), c.message.empty() ? 0u : 1u);
        if (!c.message.empty()) {
            EXPECT_EQ(result.diagnostics[0].text(), dir.path().string() + "/" + c.message);
        }
    }
}

TEST(Glob, TheLineOfFilesLeftOutNamesAFew)
{
    const struct {
        std::vector<std::string> names;
        const char* line;
    } cases[] = {
        {{}, ""},
        {{"notes.txt"}, "left out 1 file that is not a picture: notes.txt"},
        {{"a.psd", "b.txt", "c.doc"}, "left out 3 files that are not pictures: a.psd, b.txt, c.doc"},
        {{"a.psd", "b.txt", "c.doc", "d.raw"}, "left out 4 files that are not pictures: a.psd, b.txt, c.doc, ..."},
    };
    for (const auto& c : cases) EXPECT_EQ(authoring::LeftOutFilesLine(c.names), c.line);
}

}  // namespace
