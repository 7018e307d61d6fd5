// The inputs the fuzzers found (fuzz/regressions/), as GoogleTest cases, so
// that the normal and the sanitizer builds replay them without libFuzzer:
//
// - fuzz_script: a colour component of 2e55 (toml++ converted it to an
//   integer with no range check, undefined behaviour) must be an error of the
//   script, on its line;
// - fuzz_picture: each kept picture file is refused with PictureError or
//   decodes to a consistent picture.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/picture.h"
#include "authoring/show_script.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzFindings, ColourComponentOutOfIntegerRangeIsAnError)
{
    const std::string text =
        "name = \"PINEWOOD\"\n"
        "[[slide]]\n"
        "image = \"a.png\"\n"
        "background = [0, 0, 2e55]\n";
    authoring::ScriptResult result = authoring::ParseShowScriptText(text, "show.toml");
    EXPECT_FALSE(result.ok());
    bool onItsLine = false;
    for (const auto& diagnostic : result.diagnostics) {
        onItsLine = onItsLine || (diagnostic.error && diagnostic.line == 4 &&
                                  diagnostic.message.find("background") != std::string::npos);
    }
    EXPECT_TRUE(onItsLine);
}

TEST(FuzzFindings, KeptScriptInputsParseWithoutThrowing)
{
    for (const auto& entry : fs::directory_iterator(fs::path(LANTERNA_FUZZ_REGRESSIONS) / "fuzz_script")) {
        SCOPED_TRACE(entry.path().string());
        std::vector<uint8_t> bytes = ReadBytes(entry.path());
        std::string text(bytes.begin(), bytes.end());
        EXPECT_NO_THROW(authoring::ParseShowScriptText(text, "show.toml"));
    }
}

TEST(FuzzFindings, KeptPicturesAreRefusedOrWhole)
{
    for (const auto& entry : fs::directory_iterator(fs::path(LANTERNA_FUZZ_REGRESSIONS) / "fuzz_picture")) {
        SCOPED_TRACE(entry.path().string());
        std::vector<uint8_t> bytes = ReadBytes(entry.path());
        try {
            authoring::Picture picture = authoring::DecodePicture(bytes);
            EXPECT_EQ(picture.rgba.size(),
                      static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4);
        } catch (const authoring::PictureError& error) {
            EXPECT_NE(std::string(error.what()), "");
        }
    }
}

}  // namespace
