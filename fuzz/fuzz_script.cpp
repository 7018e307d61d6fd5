// fuzz_script: the show-script loader on any text.
//
// ParseShowScriptText must never throw: whatever is wrong becomes a
// diagnostic.  A script it accepts holds only what a show file can take
// (1..70 slides, texts that fit their fields, effects 0..11, durations of
// 0..3600 s, a root name of 1..8 capitals and DOS name characters, or
// none); one it refuses has at least one error.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "authoring/show_script.h"
#include "showfile/show_layout.h"
#include "showwriter/player_image.h"

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_script: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    authoring::ScriptResult result = authoring::ParseShowScriptText(text, "fuzz/show.toml");

    bool anyError = false;
    for (const auto& diagnostic : result.diagnostics) {
        anyError = anyError || diagnostic.error;
        if (diagnostic.message.empty()) Fail("a diagnostic without a message");
        if (diagnostic.line < 0) Fail("a diagnostic at line " + std::to_string(diagnostic.line));
        if (diagnostic.text().empty()) Fail("an empty diagnostic text");
    }
    if (!result.ok()) {
        if (!anyError) Fail("a script refused without an error");
        return 0;
    }
    if (anyError) Fail("a script accepted with an error");
    const authoring::ShowScript& script = *result.script;
    // A script may leave the root name out: the build then takes it from the
    // output's or the script's file name.  One it gives is valid.
    if (script.rootName.size() > authoring::MaxRootNameLength) Fail("root name '" + script.rootName + "'");
    if (!script.rootName.empty()) {
        if (auto problem = showwriter::RootNameProblem(script.rootName)) Fail("root name: " + *problem);
    }
    for (char c : script.rootName) {
        if (c >= 'a' && c <= 'z') Fail("root name not upper-cased: " + script.rootName);
    }
    if (script.slides.empty() || script.slides.size() > MaxSlides) {
        Fail(std::to_string(script.slides.size()) + " slides accepted");
    }
    int number = 0;
    for (const auto& slide : script.slides) {
        if (slide.number != ++number) Fail("slide numbered " + std::to_string(slide.number));
        if (slide.name.size() > NameCapacity) Fail("name '" + slide.name + "'");
        if (slide.title.size() > TitleCapacity) Fail("title '" + slide.title + "'");
        // A number past the effects the player names is taken (a show file
        // may hold one; the player shows it as a cut), but never silently.
        if ((slide.effectIn > 11 || slide.effectOut > 11) && result.diagnostics.empty()) {
            Fail("an effect above 11 without a warning");
        }
        if (!(slide.durationSeconds >= 0 && slide.durationSeconds <= authoring::MaxDurationSeconds)) {
            Fail("duration " + std::to_string(slide.durationSeconds));
        }
        if (!(slide.dither >= 0 && slide.dither <= 1)) Fail("dither " + std::to_string(slide.dither));
        if (slide.options().size() > OptionsCapacity) Fail("options '" + slide.options() + "'");
        if (slide.imageText.empty()) Fail("a slide without an image");
    }
    return 0;
}
