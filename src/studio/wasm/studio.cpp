// The studio module's C interface: a show built from a show script's text
// and pictures a browser decoded, with the code of `lanterna build`.
//
// A build goes in three steps, so that a page holds one full-size picture
// at a time, never all of them:
//   studio_begin(script)      parses the script (as the command's show.toml,
//                             named /studio/show.toml); the slide count, or
//                             -1 when it has errors (studio_messages)
//   studio_slide_image(k)     the image text of slide k (0-based), as
//                             written in the script, for the page to find
//                             the picture it names
//   studio_add_picture(k,..)  slide k's picture as RGBA (copied, fitted at
//                             once and its full size given up), or
//   studio_picture_error(k,.) why the page could not decode it
//   studio_build()            0 and the show file in studio_output(), or 1
//                             and the errors in studio_messages()
// studio_facts() says what the page offers (effects, fits, defaults, the
// picture size limit), from the command's tables.  studio_root_name() is
// the show's NAME (of NAME.EXE, the name the player
// looks for); studio_messages() holds the script's and the build's errors and warnings,
// one a line, as the command prints them.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "authoring/fit.h"
#include "authoring/player_template.h"
#include "authoring/show_compiler.h"
#include "authoring/show_script.h"
#include "display/effect_table.h"
#include "showwriter/show_builder.h"

#include <nlohmann/json.hpp>

namespace {

// The script's name in messages; a script without a name key makes the
// show SHOW.EXE, as `lanterna build show.toml` would.
constexpr const char* ScriptPath = "/studio/show.toml";
constexpr const char* DefaultRootName = "SHOW";

struct Studio {
    std::optional<authoring::ShowScript> script;
    std::vector<authoring::FittedPicture> pictures;
    std::vector<bool> given;
    std::vector<uint8_t> output;
    std::string messages;
};

Studio TheStudio;

void Say(const std::vector<authoring::Diagnostic>& diagnostics)
{
    for (const auto& diagnostic : diagnostics) TheStudio.messages += diagnostic.text() + "\n";
}

bool SlideIndexOk(int slide)
{
    return TheStudio.script && slide >= 0 && static_cast<size_t>(slide) < TheStudio.pictures.size();
}

}  // namespace

extern "C" {

// What a page offers and checks, from the command's own tables, as JSON:
// {"effects": [names in number order], "fits": [...], "maxPicturePixels": N,
//  "defaults": {"duration": s, "effect_in": name, "effect_out": name, "fit": name}}.
const char* studio_facts()
{
    static std::string facts;
    if (facts.empty()) {
        nlohmann::json effects = nlohmann::json::array(), fits = nlohmann::json::array();
        for (const EffectRow& effect : Effects) effects.push_back(effect.Name);
        for (authoring::FitMode mode :
             {authoring::FitMode::Letterbox, authoring::FitMode::Fill, authoring::FitMode::Stretch}) {
            fits.push_back(std::string(authoring::FitModeName(mode)));
        }
        const authoring::ScriptSlide defaults;
        nlohmann::json json = {
            {"effects", effects},
            {"fits", fits},
            {"maxPicturePixels", authoring::MaxPicturePixels},
            {"defaults",
             {{"duration", defaults.durationSeconds},
              {"effect_in", Effects[defaults.effectIn].Name},
              {"effect_out", Effects[defaults.effectOut].Name},
              {"fit", std::string(authoring::FitModeName(defaults.fit))}}},
        };
        facts = json.dump();
    }
    return facts.c_str();
}

int studio_begin(const char* scriptText)
{
    TheStudio = Studio{};
    authoring::ScriptResult parsed = authoring::ParseShowScriptText(scriptText ? scriptText : "", ScriptPath);
    Say(parsed.diagnostics);
    if (!parsed.ok()) return -1;
    TheStudio.script = std::move(*parsed.script);
    if (TheStudio.script->rootName.empty()) TheStudio.script->rootName = DefaultRootName;
    TheStudio.pictures.resize(TheStudio.script->slides.size());
    TheStudio.given.assign(TheStudio.script->slides.size(), false);
    return static_cast<int>(TheStudio.script->slides.size());
}

int studio_slide_count() { return TheStudio.script ? static_cast<int>(TheStudio.script->slides.size()) : 0; }

const char* studio_slide_image(int slide)
{
    if (!SlideIndexOk(slide)) return "";
    return TheStudio.script->slides[static_cast<size_t>(slide)].imageText.c_str();
}

// format: the picture's kind as the page knows it ("PNG", "JPEG", ...), as
// the build's report names it.  0 when taken (a picture that cannot be used
// is taken too, and named by studio_build), 1 for no such slide.
int studio_add_picture(int slide, const uint8_t* rgba, int width, int height, const char* format)
{
    if (!SlideIndexOk(slide)) return 1;
    const size_t k = static_cast<size_t>(slide);
    authoring::FittedPicture& out = TheStudio.pictures[k];
    out = authoring::FittedPicture{};
    TheStudio.given[k] = true;
    try {
        if (width <= 0 || height <= 0) throw authoring::PictureError("it has no pixels");
        const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        if (pixels > authoring::MaxPicturePixels) {
            // As authoring::TooLargeText words it (picture.cpp, with the
            // image libraries, is not in this module).
            throw authoring::PictureError("too large (" + std::to_string(width) + " x " + std::to_string(height) +
                                          "; at most " + std::to_string(authoring::MaxPicturePixels) + " pixels)");
        }
        if (!rgba) throw authoring::PictureError("no pixels were given for it");
        authoring::Picture picture;
        picture.width = picture.fullWidth = width;
        picture.height = picture.fullHeight = height;
        picture.format = format ? format : "";
        picture.rgba.assign(rgba, rgba + pixels * 4);
        out = authoring::FitPicture(std::move(picture), TheStudio.script->slides[k]);
    } catch (const std::exception& error) {
        out.error = error.what();
    }
    return 0;
}

int studio_picture_error(int slide, const char* why)
{
    if (!SlideIndexOk(slide)) return 1;
    const size_t k = static_cast<size_t>(slide);
    TheStudio.pictures[k] = authoring::FittedPicture{};
    TheStudio.pictures[k].error = why && *why ? why : "the browser cannot open it";
    TheStudio.given[k] = true;
    return 0;
}

int studio_build()
{
    TheStudio.output.clear();
    if (!TheStudio.script) {
        TheStudio.messages += "no show script was given\n";
        return 1;
    }
    for (size_t k = 0; k < TheStudio.given.size(); ++k) {
        if (!TheStudio.given[k]) TheStudio.pictures[k].error = "no picture was given for it";
    }
    try {
        authoring::CompiledShow compiled =
            authoring::CompileFittedShow(*TheStudio.script, std::move(TheStudio.pictures), {}, 1, false);
        TheStudio.pictures.assign(TheStudio.script->slides.size(), {});
        TheStudio.given.assign(TheStudio.script->slides.size(), false);
        Say(compiled.diagnostics);
        if (!compiled.ok()) return 1;
        authoring::PlayerTemplate player = authoring::ChoosePlayerTemplate();
        if (!player.dosPlayer) TheStudio.messages += std::string(authoring::FallbackTemplateWarning) + "\n";
        TheStudio.output =
            showwriter::BuildShowFile(player.bytes, TheStudio.script->rootName, compiled.slides, compiled.imageOrder);
    } catch (const std::exception& failure) {
        TheStudio.messages += std::string(failure.what()) + "\n";
        return 1;
    }
    return 0;
}

// The show's root name (NAME of NAME.EXE) once studio_begin took a script.
const char* studio_root_name() { return TheStudio.script ? TheStudio.script->rootName.c_str() : ""; }

const uint8_t* studio_output() { return TheStudio.output.data(); }
size_t studio_output_size() { return TheStudio.output.size(); }
const char* studio_messages() { return TheStudio.messages.c_str(); }

}  // extern "C"
