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
// For a build shared out among several modules (one per Web Worker, each
// with its own memory), a module that only fits pictures hands each fitted
// picture on: studio_fitted_json(k) and studio_fitted_rgb(k) (and the
// palette form of a 320x200 palette PNG, studio_fitted_indices(k) and
// studio_fitted_palette(k)) give it, studio_put_fitted(k, ...) takes it in
// the module that builds.  studio_picture_buffer(k, w, h) gives room for a
// picture's RGBA in the module's memory, which studio_fit_buffer(k, format)
// then fits without a copy; studio_add_indexed(k, ...) takes an imported
// slide's indices and palette as the command keeps a palette PNG's.
// After a build, studio_report() says, as JSON, which message concerns
// which slide, and studio_built_rgba(i) is built slide i as the VGA shows
// it.
// studio_facts() says what the page offers (effects, fits, defaults, the
// picture size limit), from the command's tables.  studio_root_name() is
// the show's NAME (of NAME.EXE, the name the player
// looks for); studio_messages() holds the script's and the build's errors and warnings,
// one a line, as the command prints them.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "authoring/fit.h"
#include "authoring/player_template.h"
#include "authoring/quantize.h"
#include "authoring/show_compiler.h"
#include "authoring/show_import.h"
#include "authoring/show_script.h"
#include "display/effect_table.h"
#include "showfile/show_layout.h"
#include "showwriter/show_builder.h"
#include "studio/wasm/png_stored.h"

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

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
    std::vector<authoring::Diagnostic> diagnostics;  // of the script and the build, in order
    std::vector<int> slideTableLines;                // the [[slide]] header lines, when parsed
    bool leaveOut = false;                           // slides of unusable pictures left out
    std::vector<showwriter::Slide> built;            // the built show's slides
    std::vector<int> builtFrom;                      // the script's slide index of each
    std::vector<uint8_t> pending;                    // RGBA room (studio_picture_buffer)
    int pendingSlide = -1, pendingWidth = 0, pendingHeight = 0;
    std::vector<uint8_t> frame;  // studio_built_rgba's
    // Palettes chosen by other modules (studio_put_palette), by group, or
    // why choosing one failed.
    std::vector<std::optional<authoring::RunPalette>> chosen;
    std::vector<std::string> chosenFailure;
    authoring::RunPalette run;  // studio_choose_palette's
    std::string runFailure;
};

Studio TheStudio;

// A show opened for editing (studio_open).
struct Opened {
    std::string json;
    std::vector<authoring::ImportedPicture> pictures;
    std::vector<studio::StoredPng> frames;
};

Opened TheOpened;

void Say(const std::vector<authoring::Diagnostic>& diagnostics)
{
    for (const auto& diagnostic : diagnostics) {
        TheStudio.messages += diagnostic.text() + "\n";
        TheStudio.diagnostics.push_back(diagnostic);
    }
}

// A message of no diagnostic (a failure of the module itself).
void SayPlain(const std::string& text)
{
    TheStudio.messages += text + "\n";
    TheStudio.diagnostics.push_back({"", 0, true, text});
}

// The lines of the script's [[slide]] tables, for messages about a script
// with errors (no slides are made of it then); none when it is no TOML.
std::vector<int> SlideTableLines(std::string_view text)
{
    std::vector<int> lines;
    try {
        toml::table root = toml::parse(text, std::string_view(ScriptPath));
        if (const toml::array* list = root["slide"].as_array()) {
            for (const toml::node& node : *list) lines.push_back(static_cast<int>(node.source().begin.line));
        }
    } catch (const toml::parse_error&) {
    }
    return lines;
}

// The script's slide (0-based) a message about this line concerns, or -1
// for the show as a whole: the slide whose image key is on it, else the
// slide whose table holds it.
int SlideOfLine(int line)
{
    if (line <= 0) return -1;
    if (TheStudio.script) {
        const auto& slides = TheStudio.script->slides;
        for (size_t k = 0; k < slides.size(); ++k) {
            if (slides[k].imageLine == line) return static_cast<int>(k);
        }
        int found = -1;
        for (size_t k = 0; k < slides.size(); ++k) {
            if (slides[k].line <= line && (found < 0 || slides[k].line > slides[static_cast<size_t>(found)].line))
                found = static_cast<int>(k);
        }
        return found;
    }
    int found = -1;
    for (size_t k = 0; k < TheStudio.slideTableLines.size(); ++k) {
        if (TheStudio.slideTableLines[k] <= line) found = static_cast<int>(k);
    }
    return found;
}

// A 320x200 palette picture as the command keeps one (a palette PNG of
// that size, read by ReadIndexedPng): its RGBA and its palette form.
authoring::Picture IndexedPicture(const uint8_t* indices, int width, int height, const uint8_t* palette, int entries)
{
    authoring::Picture picture;
    picture.width = picture.fullWidth = width;
    picture.height = picture.fullHeight = height;
    picture.format = "PNG";
    authoring::IndexedImage indexed;
    indexed.width = width;
    indexed.height = height;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    indexed.indices.assign(indices, indices + pixels);
    for (int e = 0; e < entries; ++e)
        indexed.palette.push_back({palette[e * 3], palette[e * 3 + 1], palette[e * 3 + 2]});
    picture.rgba.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        const authoring::Rgb8 colour =
            indices[i] < indexed.palette.size() ? indexed.palette[indices[i]] : authoring::Rgb8{};
        picture.rgba[i * 4] = colour.r;
        picture.rgba[i * 4 + 1] = colour.g;
        picture.rgba[i * 4 + 2] = colour.b;
        picture.rgba[i * 4 + 3] = 255;
    }
    picture.indexed = std::move(indexed);
    return picture;
}

std::string PictureTooLarge(int width, int height)
{
    // As authoring::TooLargeText words it (picture.cpp, with the image
    // libraries, is not in this module).
    return "too large (" + std::to_string(width) + " x " + std::to_string(height) + "; at most " +
           std::to_string(authoring::MaxPicturePixels) + " pixels)";
}

void Fit(size_t k, authoring::Picture&& picture)
{
    authoring::FittedPicture& out = TheStudio.pictures[k];
    out = authoring::FittedPicture{};
    TheStudio.given[k] = true;
    try {
        out = authoring::FitPicture(std::move(picture), TheStudio.script->slides[k]);
    } catch (const std::exception& error) {
        out.error = error.what();
    }
}

bool SlideIndexOk(int slide)
{
    return TheStudio.script && slide >= 0 && static_cast<size_t>(slide) < TheStudio.pictures.size();
}

}  // namespace

extern "C" {

// What a page offers and checks, from the command's own tables, as JSON:
// {"effects": [names in number order], "fits": [...], "maxPicturePixels": N,
//  "maxSlides": N, "slideKeys": [the keys a [[slide]] table takes that the
//  page may set], "defaults": {"duration": s, "effect_in": name,
//  "effect_out": name, "fit": name, "background": "#rrggbb", "dither": d,
//  "keep_palette": false, "ends_show": false, "flag": false},
//  "maxDuration": s, "maxRootName": N}.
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
        char background[8];
        std::snprintf(background, sizeof background, "#%02x%02x%02x", defaults.background.r, defaults.background.g,
                      defaults.background.b);
        nlohmann::json json = {
            {"effects", effects},
            {"fits", fits},
            {"maxPicturePixels", authoring::MaxPicturePixels},
            {"maxSlides", static_cast<int>(MaxSlides)},
            {"maxDuration", authoring::MaxDurationSeconds},
            {"maxRootName", authoring::MaxRootNameLength},
            // What a build says of the show where the module carries no DOS
            // player (a sanitizers' build): not about any one picture.
            {"playerWarning", authoring::FallbackTemplateWarning},
            {"slideKeys",
             {"duration", "effect_in", "effect_out", "fit", "background", "dither", "keep_palette", "ends_show", "flag",
              "name", "title"}},
            {"defaults",
             {{"duration", defaults.durationSeconds},
              {"effect_in", Effects[defaults.effectIn].Name},
              {"effect_out", Effects[defaults.effectOut].Name},
              {"fit", std::string(authoring::FitModeName(defaults.fit))},
              {"background", background},
              {"dither", defaults.dither},
              {"keep_palette", defaults.keepPalette},
              {"ends_show", defaults.endsShow},
              {"flag", defaults.flag}}},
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
    if (!parsed.ok()) {
        TheStudio.slideTableLines = SlideTableLines(scriptText ? scriptText : "");
        return -1;
    }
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

// What fitting slide k's picture depends on, as text ("fill #000000"): a
// page may keep a picture fitted once for as long as this stays the same.
const char* studio_slide_fit_key(int slide)
{
    static std::string key;
    if (!SlideIndexOk(slide)) return "";
    const authoring::ScriptSlide& settings = TheStudio.script->slides[static_cast<size_t>(slide)];
    char background[8];
    std::snprintf(background, sizeof background, "#%02x%02x%02x", settings.background.r, settings.background.g,
                  settings.background.b);
    key = std::string(authoring::FitModeName(settings.fit)) + " " + background;
    return key.c_str();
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
        if (pixels > authoring::MaxPicturePixels) throw authoring::PictureError(PictureTooLarge(width, height));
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

// Room for slide k's picture, width x height RGBA, in the module's memory
// (null for no such slide or a size over the limit); studio_fit_buffer
// then fits it.
uint8_t* studio_picture_buffer(int slide, int width, int height)
{
    TheStudio.pending = {};
    TheStudio.pendingSlide = -1;
    if (!SlideIndexOk(slide) || width <= 0 || height <= 0) return nullptr;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixels > authoring::MaxPicturePixels) return nullptr;
    try {
        TheStudio.pending.resize(pixels * 4);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    TheStudio.pendingSlide = slide;
    TheStudio.pendingWidth = width;
    TheStudio.pendingHeight = height;
    return TheStudio.pending.data();
}

// The least size slide k's picture of this full size (upright) is wanted
// at, as the command decodes a JPEG at a reduced scale
// (authoring::LeastSizeForFit): {width, height}.
const int* studio_least_size(int slide, int width, int height)
{
    static int size[2];
    size[0] = width;
    size[1] = height;
    if (SlideIndexOk(slide)) {
        auto [least, leastHeight] =
            authoring::LeastSizeForFit(width, height, TheStudio.script->slides[static_cast<size_t>(slide)].fit);
        size[0] = least;
        size[1] = leastHeight;
    }
    return size;
}

// Fits the picture studio_picture_buffer made room for; 1 when there is
// none.  fullWidth and fullHeight: the picture's own size, when the
// buffer holds it decoded at a reduced scale (scale: the decoded pixels
// for each of its pixels each way, below 1), else 0.
int studio_fit_scaled_buffer(int slide, const char* format, int fullWidth, int fullHeight, double scale)
{
    if (!SlideIndexOk(slide) || TheStudio.pendingSlide != slide) return 1;
    authoring::Picture picture;
    picture.width = TheStudio.pendingWidth;
    picture.height = TheStudio.pendingHeight;
    picture.fullWidth = fullWidth > 0 ? fullWidth : picture.width;
    picture.fullHeight = fullHeight > 0 ? fullHeight : picture.height;
    picture.decodedScale = fullWidth > 0 && scale > 0 ? scale : 1;
    picture.format = format ? format : "";
    picture.rgba = std::move(TheStudio.pending);
    TheStudio.pending = {};
    TheStudio.pendingSlide = -1;
    Fit(static_cast<size_t>(slide), std::move(picture));
    return 0;
}

// Fits the picture studio_picture_buffer made room for; 1 when there is none.
int studio_fit_buffer(int slide, const char* format) { return studio_fit_scaled_buffer(slide, format, 0, 0, 1); }

// Slide k's picture as indices into a palette of entries RGB colours
// (8-bit), as a palette PNG holds them.
int studio_add_indexed(int slide, const uint8_t* indices, int width, int height, const uint8_t* palette, int entries)
{
    if (!SlideIndexOk(slide)) return 1;
    if (width <= 0 || height <= 0 || !indices || !palette || entries < 1 || entries > 256) {
        TheStudio.pictures[static_cast<size_t>(slide)] = authoring::FittedPicture{};
        TheStudio.pictures[static_cast<size_t>(slide)].error = "its palette picture has no pixels or no palette";
        TheStudio.given[static_cast<size_t>(slide)] = true;
        return 0;
    }
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixels > authoring::MaxPicturePixels)
        return studio_picture_error(slide, PictureTooLarge(width, height).c_str());
    Fit(static_cast<size_t>(slide), IndexedPicture(indices, width, height, palette, entries));
    return 0;
}

// Slide k's fitted picture, to be handed to the module that builds:
// {"given", "error", "warnings", "format", "width", "height", "native",
//  "rgb" (bytes at studio_fitted_rgb), "indexed": null or {"width",
//  "height", "entries", "translucent"}}.
const char* studio_fitted_json(int slide)
{
    static std::string text;
    if (!SlideIndexOk(slide)) return "null";
    const authoring::FittedPicture& fitted = TheStudio.pictures[static_cast<size_t>(slide)];
    nlohmann::json json = {
        {"given", static_cast<bool>(TheStudio.given[static_cast<size_t>(slide)])},
        {"error", fitted.error},
        {"warnings", fitted.warnings},
        {"format", fitted.format},
        {"width", fitted.width},
        {"height", fitted.height},
        {"native", fitted.native},
        {"rgb", fitted.rgb.size()},
        {"indexed", nullptr},
    };
    if (fitted.indexed) {
        json["indexed"] = {{"width", fitted.indexed->width},
                           {"height", fitted.indexed->height},
                           {"entries", fitted.indexed->palette.size()},
                           {"translucent", fitted.indexed->translucent}};
    }
    text = json.dump();
    return text.c_str();
}
const uint8_t* studio_fitted_rgb(int slide)
{
    return SlideIndexOk(slide) ? TheStudio.pictures[static_cast<size_t>(slide)].rgb.data() : nullptr;
}
const uint8_t* studio_fitted_indices(int slide)
{
    if (!SlideIndexOk(slide) || !TheStudio.pictures[static_cast<size_t>(slide)].indexed) return nullptr;
    return TheStudio.pictures[static_cast<size_t>(slide)].indexed->indices.data();
}
const uint8_t* studio_fitted_palette(int slide)
{
    if (!SlideIndexOk(slide) || !TheStudio.pictures[static_cast<size_t>(slide)].indexed) return nullptr;
    return reinterpret_cast<const uint8_t*>(TheStudio.pictures[static_cast<size_t>(slide)].indexed->palette.data());
}

// Takes slide k's fitted picture from another module: json as
// studio_fitted_json gives it, rgb its bytes, indices and palette (RGB
// triples) its palette form when json names one.
int studio_put_fitted(int slide, const char* jsonText, const uint8_t* rgb, const uint8_t* indices,
                      const uint8_t* palette)
{
    if (!SlideIndexOk(slide) || !jsonText) return 1;
    const size_t k = static_cast<size_t>(slide);
    try {
        nlohmann::json json = nlohmann::json::parse(jsonText);
        authoring::FittedPicture fitted;
        fitted.error = json.at("error").get<std::string>();
        fitted.warnings = json.at("warnings").get<std::vector<std::string>>();
        fitted.format = json.at("format").get<std::string>();
        fitted.width = json.at("width").get<int>();
        fitted.height = json.at("height").get<int>();
        fitted.native = json.at("native").get<bool>();
        const size_t rgbSize = json.at("rgb").get<size_t>();
        if (rgbSize && rgb) fitted.rgb.assign(rgb, rgb + rgbSize);
        const nlohmann::json& indexed = json.at("indexed");
        if (!indexed.is_null() && indices && palette) {
            authoring::IndexedImage image;
            image.width = indexed.at("width").get<int>();
            image.height = indexed.at("height").get<int>();
            image.translucent = indexed.at("translucent").get<bool>();
            image.indices.assign(indices,
                                 indices + static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
            const size_t entries = indexed.at("entries").get<size_t>();
            for (size_t e = 0; e < entries; ++e)
                image.palette.push_back({palette[e * 3], palette[e * 3 + 1], palette[e * 3 + 2]});
            fitted.indexed = std::move(image);
        }
        TheStudio.pictures[k] = std::move(fitted);
        TheStudio.given[k] = json.at("given").get<bool>();
    } catch (const std::exception& error) {
        TheStudio.pictures[k] = authoring::FittedPicture{};
        TheStudio.pictures[k].error = std::string("the studio lost its fitted picture: ") + error.what();
        TheStudio.given[k] = true;
    }
    return 0;
}

// The palette groups of the show, given which slides' pictures can be
// used (usable: one '1' or '0' per slide): [[the script's slide indexes
// of group 0], ...], numbered as the build numbers them, or null when the
// show cannot be built of these (an unusable picture not left out, or
// none usable).
const char* studio_palette_groups(const char* usable)
{
    static std::string text;
    text = "null";
    if (!TheStudio.script || !usable) return text.c_str();
    const auto& all = TheStudio.script->slides;
    if (std::strlen(usable) != all.size()) return text.c_str();
    std::vector<authoring::ScriptSlide> kept;
    std::vector<int> from;
    for (size_t k = 0; k < all.size(); ++k) {
        if (usable[k] == '1') {
            kept.push_back(all[k]);
            from.push_back(static_cast<int>(k));
        } else if (!TheStudio.leaveOut && all[k].pattern.empty()) {
            return text.c_str();
        }
    }
    if (kept.empty()) return text.c_str();
    std::vector<int> groups = authoring::ShowPaletteGroups(kept);
    nlohmann::json json = nlohmann::json::array();
    for (size_t i = 0; i < groups.size(); ++i) {
        while (json.size() <= static_cast<size_t>(groups[i])) json.push_back(nlohmann::json::array());
        json[static_cast<size_t>(groups[i])].push_back(from[i]);
    }
    text = json.dump();
    return text.c_str();
}

// Chooses the palette of one group (members: a JSON list of the script's
// slide indexes, as studio_palette_groups gives them) from the fitted
// pictures this module holds: 0, or 1 when it failed (the reason in
// studio_run_json's "failure").
int studio_choose_palette(const char* membersJson)
{
    TheStudio.run = authoring::RunPalette{};
    std::string failure;
    try {
        std::vector<authoring::RunFrame> frames;
        for (int k : nlohmann::json::parse(membersJson ? membersJson : "[]").get<std::vector<int>>()) {
            if (!SlideIndexOk(k)) throw std::invalid_argument("no such slide in the group");
            const authoring::FittedPicture& picture = TheStudio.pictures[static_cast<size_t>(k)];
            frames.push_back({&picture.rgb, picture.native, picture.indexed ? &*picture.indexed : nullptr,
                              TheStudio.script->slides[static_cast<size_t>(k)].dither});
        }
        TheStudio.run = authoring::PaletteForRun(frames);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    TheStudio.runFailure = failure;
    return failure.empty() ? 0 : 1;
}

// studio_choose_palette's palette: {"method", "quality", "decibels",
// "runQuality", "colours", "frames", "failure"}; its 768 DAC values at
// studio_run_palette() and frame m's 64000 indices at studio_run_pixels(m).
const char* studio_run_json()
{
    static std::string text;
    const authoring::RunPalette& run = TheStudio.run;
    nlohmann::json json = {
        {"method", static_cast<int>(run.method)}, {"quality", run.quality}, {"decibels", run.decibels},
        {"runQuality", run.runQuality},           {"colours", run.colours}, {"frames", run.pixels.size()},
        {"failure", TheStudio.runFailure},
    };
    text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return text.c_str();
}
const uint8_t* studio_run_palette() { return TheStudio.run.palette.data(); }
const uint8_t* studio_run_pixels(int frame)
{
    if (frame < 0 || static_cast<size_t>(frame) >= TheStudio.run.pixels.size()) return nullptr;
    return TheStudio.run.pixels[static_cast<size_t>(frame)].data();
}

// Takes the palette of group g, chosen by another module (json as
// studio_run_json gives it, palette its 768 values, pixels the frames'
// indices one after the other), for the next studio_build.
int studio_put_palette(int group, const char* jsonText, const uint8_t* palette, const uint8_t* pixels)
{
    if (group < 0 || group > 4096 || !jsonText) return 1;
    const size_t g = static_cast<size_t>(group);
    if (TheStudio.chosen.size() <= g) {
        TheStudio.chosen.resize(g + 1);
        TheStudio.chosenFailure.resize(g + 1);
    }
    try {
        nlohmann::json json = nlohmann::json::parse(jsonText);
        std::string failure = json.at("failure").get<std::string>();
        if (!failure.empty()) {
            TheStudio.chosenFailure[g] = failure;
            return 0;
        }
        authoring::RunPalette run;
        run.method = static_cast<authoring::PaletteMethod>(json.at("method").get<int>());
        run.quality = json.at("quality").get<std::vector<int>>();
        run.decibels = json.at("decibels").get<std::vector<double>>();
        run.runQuality = json.at("runQuality").get<int>();
        run.colours = json.at("colours").get<int>();
        if (palette) std::copy_n(palette, run.palette.size(), run.palette.begin());
        const size_t frames = json.at("frames").get<size_t>();
        for (size_t m = 0; m < frames && pixels; ++m)
            run.pixels.emplace_back(pixels + m * FrameSize, pixels + (m + 1) * FrameSize);
        TheStudio.chosen[g] = std::move(run);
    } catch (const std::exception&) {
        TheStudio.chosen[g].reset();  // chosen here again
    }
    return 0;
}

// With leave 1, studio_build leaves out the slides whose pictures cannot be
// used (with a warning that names each) and makes the show of the others,
// as the command does for the pictures of a pattern; the command itself
// stops at such a picture named in its script, as studio_build does by
// default.
void studio_leave_out(int leave) { TheStudio.leaveOut = leave != 0; }

int studio_build()
{
    TheStudio.output.clear();
    TheStudio.built.clear();
    TheStudio.builtFrom.clear();
    if (!TheStudio.script) {
        SayPlain("no show script was given");
        return 1;
    }
    for (size_t k = 0; k < TheStudio.given.size(); ++k) {
        if (!TheStudio.given[k]) TheStudio.pictures[k].error = "no picture was given for it";
    }
    try {
        authoring::ShowScript script = *TheStudio.script;
        for (size_t k = 0; k < script.slides.size(); ++k) {
            const bool usable = TheStudio.pictures[k].error.empty();
            if (usable) TheStudio.builtFrom.push_back(static_cast<int>(k));
            // Left out as a pattern's picture is: a warning, not an error.
            if (!usable && TheStudio.leaveOut && script.slides[k].pattern.empty())
                script.slides[k].pattern = script.slides[k].imageText;
        }
        // Palettes other modules chose are taken as they are; any other
        // group's is chosen here.
        authoring::CompileProgress progress;
        if (!TheStudio.chosen.empty()) {
            progress.choosePalette = [](size_t g, std::span<const authoring::RunFrame> frames) {
                if (g < TheStudio.chosenFailure.size() && !TheStudio.chosenFailure[g].empty())
                    throw std::runtime_error(TheStudio.chosenFailure[g]);
                if (g < TheStudio.chosen.size() && TheStudio.chosen[g] &&
                    TheStudio.chosen[g]->pixels.size() == frames.size()) {
                    authoring::RunPalette run = std::move(*TheStudio.chosen[g]);
                    TheStudio.chosen[g].reset();
                    return run;
                }
                return authoring::PaletteForRun(frames);
            };
        }
        authoring::CompiledShow compiled =
            authoring::CompileFittedShow(script, std::move(TheStudio.pictures), progress, 1, false);
        TheStudio.chosen.clear();
        TheStudio.chosenFailure.clear();
        TheStudio.pictures.assign(TheStudio.script->slides.size(), {});
        TheStudio.given.assign(TheStudio.script->slides.size(), false);
        Say(compiled.diagnostics);
        if (!compiled.ok()) {
            TheStudio.builtFrom.clear();
            return 1;
        }
        authoring::PlayerTemplate player = authoring::ChoosePlayerTemplate();
        if (!player.dosPlayer) SayPlain(authoring::FallbackTemplateWarning);
        TheStudio.output =
            showwriter::BuildShowFile(player.bytes, TheStudio.script->rootName, compiled.slides, compiled.imageOrder);
        TheStudio.built = std::move(compiled.slides);
    } catch (const std::exception& failure) {
        SayPlain(failure.what());
        TheStudio.builtFrom.clear();
        TheStudio.built.clear();
        return 1;
    }
    return 0;
}

// The messages of the last studio_begin and studio_build, each with the
// slide it concerns, and the slides the show was built of:
// {"messages": [{"slide": k (0-based in the script) or -1, "error": bool,
//   "text": as the command prints it, "message": without the file and
//   line}], "built": [the script's slide index of each built slide]}.
const char* studio_report()
{
    static std::string text;
    nlohmann::json messages = nlohmann::json::array();
    for (const authoring::Diagnostic& diagnostic : TheStudio.diagnostics) {
        messages.push_back({{"slide", SlideOfLine(diagnostic.line)},
                            {"error", diagnostic.error},
                            {"text", diagnostic.file.empty() ? diagnostic.message : diagnostic.text()},
                            {"message", diagnostic.message}});
    }
    text = nlohmann::json{{"messages", messages}, {"built", TheStudio.builtFrom}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    return text.c_str();
}

int studio_built_count() { return static_cast<int>(TheStudio.built.size()); }

// Built slide i as the VGA shows it: 320 x 200 RGBA, each 6-bit DAC value
// widened to 8 bits as the screen does (To8Bit).
const uint8_t* studio_built_rgba(int slide)
{
    if (slide < 0 || static_cast<size_t>(slide) >= TheStudio.built.size()) return nullptr;
    const showwriter::Slide& built = TheStudio.built[static_cast<size_t>(slide)];
    TheStudio.frame.resize(built.pixels.size() * 4);
    for (size_t i = 0; i < built.pixels.size(); ++i) {
        const size_t entry = built.pixels[i] * size_t{3};
        TheStudio.frame[i * 4] = authoring::To8Bit(built.palette[entry]);
        TheStudio.frame[i * 4 + 1] = authoring::To8Bit(built.palette[entry + 1]);
        TheStudio.frame[i * 4 + 2] = authoring::To8Bit(built.palette[entry + 2]);
        TheStudio.frame[i * 4 + 3] = 255;
    }
    return TheStudio.frame.data();
}

// The root name the command makes of text (a folder's or a file's name,
// what a person calls the show), as JSON: {"name": "MOSKVA", "problem": ""},
// or {"name": "", "problem": why none can be made}.
const char* studio_make_root_name(const char* text)
{
    static std::string json;
    std::string made;
    const std::optional<std::string> problem = authoring::MakeRootName(text ? text : "", &made);
    json = nlohmann::json{{"name", problem ? std::string() : made}, {"problem", problem.value_or("")}}.dump();
    return json.c_str();
}

// The show's root name (NAME of NAME.EXE) once studio_begin took a script.
const char* studio_root_name() { return TheStudio.script ? TheStudio.script->rootName.c_str() : ""; }

const uint8_t* studio_output() { return TheStudio.output.data(); }
size_t studio_output_size() { return TheStudio.output.size(); }
const char* studio_messages() { return TheStudio.messages.c_str(); }

// A show file opened for editing as `lanterna init --from` opens it:
// 0 and studio_opened_json() {"ok": true, "rootName", "ours", "script" (the
// text of show.toml), "messages": [lines, the notes as "note: ..."],
// "slides": [{"fileName", "png": its size}]}, or 1 and {"ok": false,
// "messages": [why]}.  Slide i's palette PNG is at studio_opened_png(i),
// its indices (320 x 200) at studio_opened_indices(i) and its palette (256
// x R, G, B, 8-bit, as the PNG holds it) at studio_opened_palette(i).
int studio_open(const uint8_t* bytes, size_t size, const char* fileName)
{
    TheOpened = Opened{};
    const std::string name = fileName && *fileName ? fileName : "SHOW.EXE";
    nlohmann::json json;
    try {
        authoring::ImportedShow show = authoring::ImportShow({bytes, bytes ? size : 0}, name);
        nlohmann::json slides = nlohmann::json::array(), messages = nlohmann::json::array();
        for (const std::string& note : show.notes) messages.push_back("note: " + note);
        for (authoring::ImportedPicture& picture : show.pictures) {
            std::optional<studio::StoredPng> frame = studio::ReadStoredPng(picture.png);
            if (!frame) throw std::runtime_error("the studio could not read back its picture " + picture.fileName);
            slides.push_back({{"fileName", picture.fileName}, {"png", picture.png.size()}});
            TheOpened.frames.push_back(std::move(*frame));
            TheOpened.pictures.push_back(std::move(picture));
        }
        json = {{"ok", true},           {"rootName", show.rootName}, {"ours", show.ours}, {"script", show.script},
                {"messages", messages}, {"slides", slides}};
    } catch (const std::exception& failure) {
        TheOpened = Opened{};
        json = {{"ok", false},
                {"messages", {"cannot start from " + name + ": " + failure.what()}},
                {"slides", nlohmann::json::array()}};
    }
    TheOpened.json = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return json["ok"].get<bool>() ? 0 : 1;
}

const char* studio_opened_json() { return TheOpened.json.empty() ? "null" : TheOpened.json.c_str(); }

const uint8_t* studio_opened_png(int slide)
{
    if (slide < 0 || static_cast<size_t>(slide) >= TheOpened.pictures.size()) return nullptr;
    return TheOpened.pictures[static_cast<size_t>(slide)].png.data();
}
const uint8_t* studio_opened_indices(int slide)
{
    if (slide < 0 || static_cast<size_t>(slide) >= TheOpened.frames.size()) return nullptr;
    return TheOpened.frames[static_cast<size_t>(slide)].indices.data();
}
const uint8_t* studio_opened_palette(int slide)
{
    if (slide < 0 || static_cast<size_t>(slide) >= TheOpened.frames.size()) return nullptr;
    return TheOpened.frames[static_cast<size_t>(slide)].palette.data();
}

}  // extern "C"
