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
