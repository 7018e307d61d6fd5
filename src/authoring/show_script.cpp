// Reading and checking show scripts (TOML, through toml++); see show_script.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/show_script.h"
#include "authoring/picture.h"
#include "authoring/picture_glob.h"
#include "authoring/show_text.h"
#include "authoring/text_encoding.h"
#include "authoring/toml_bounds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <sstream>

#include <toml++/toml.h>

#include "display/effect_table.h"
#include "showfile/show_layout.h"
#include "showwriter/player_image.h"
#include "showwriter/regular_file.h"
#include "showwriter/show_reader.h"
#include "showwriter/show_report.h"
#include "showwriter/slide_record.h"

namespace authoring {

namespace {

using showwriter::UnreadByteCount;

// The keys parse() accepts at the top of a script. A key it reads must stand here too, or its use
// is reported as unknown. The entries are lower case because UnknownKeyMessage lowers only the key
// as written before comparing.
constexpr std::array<std::string_view, 10> ShowKeys = {"name",       "duration", "effect_in", "effect_out",  "fit",
                                                       "background", "dither",   "slide",     "image_order", "title"};
// The keys of one [[slide]] table, read by slidesOf and exactKeys; this list has to stay in step
// with both.
constexpr std::array<std::string_view, 17> SlideKeys = {
    "image",   "duration", "effect_in",       "effect_out",  "keep_palette", "ends_show",
    "flag",    "name",     "title",           "fit",         "background",   "dither",
    "options", "storage",  "duration_real48", "own_palette", "unread_bytes"};

// Works byte by byte, so it suits ASCII; slide names made from file names go through UpperUtf8
// instead. The unsigned char parameter matters: std::toupper is undefined for the negative values
// a plain char can have.
std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// Lets effect names, fit modes and storage forms be written in any case, and is used to compare
// misspelt keys.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Levenshtein distance with one row of the table instead of the whole: before pass i, row[j] is
// the distance from the first i-1 characters of a to the first j of b. Swapped letters cost two
// steps: "tilte" to "title" gives 2.
size_t EditDistance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, as it is the diagonal neighbour of the next column.
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Builds the message for a key not in known, with a suggestion if one is near enough.
template <size_t N>
std::string UnknownKeyMessage(std::string_view key, const std::array<std::string_view, N>& known,
                              std::string_view where)
{
    std::string message = "unknown key '" + std::string(key) + "' " + std::string(where);
    std::string_view best;
    // Only distances 0 to 2 win against this start value, so a key unlike all the known ones gets
    // no suggestion. Distance 0 can occur: "Fit" is not the key "fit", but its lowered form is. On
    // a tie the earlier entry of the list stays.
    size_t bestDistance = 3;
    for (auto candidate : known) {
        size_t distance = EditDistance(Lower(key), candidate);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    if (!best.empty()) message += " (did you mean '" + std::string(best) + "'?)";
    return message;
}

// The names in order of their numbers, from 0, so that a message listing them also shows which
// number each has.
std::string EffectList()
{
    std::string list;
    for (uint16_t effect = 0; effect < EffectCount; ++effect) {
        if (effect) list += ", ";
        list += showwriter::EffectName(effect);
    }
    return list;
}

// Worded to complete "must be ..., not ..." in the messages. The types left for the default are
// the date and time ones.
std::string_view TypeName(const toml::node& node)
{
    switch (node.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "a date or time";
    }
}

// toml++ counts lines from 1, which leaves 0 free to mean "no line" in parse() and in
// Diagnostic::text.
int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// The settings a slide takes from the show when it does not give them.
struct Defaults {
    // In seconds; used when neither the show nor the slide gives a duration.
    double durationSeconds = 5;
    uint16_t effectIn = 1;  // fade
    uint16_t effectOut = 1;
    FitMode fit = FitMode::Letterbox;
    Rgb8 background;
    // 1 is full dithering and 0 none, as dither() reads it.
    float dither = 1.0f;
};

// Turns the text of one script into a ShowScript, or into the messages that say why not. parse()
// checks the nesting, lets toml++ build the tree, reads the show-wide settings into Defaults, has
// slidesOf expand each [[slide]] table and checks image_order last. The helpers report through
// error() and warning() and carry on, so one run can show several mistakes; the script is handed
// out only if no error was counted. An object serves for one parse: finish() moves the result out
// and the error count is not reset.
class Parser {
public:
    // The path serves to name the script in messages and to find pictures beside it; parse() takes
    // the text separately and does not open the file.
    explicit Parser(const std::filesystem::path& path) : path_(path), file_(path.string()) {}

    ScriptResult parse(std::string_view text)
    {
        // The parser follows nesting by recursion: too deep a script is
        // refused before it reads it.
        if (auto tooDeep = FindTomlBoundsError(text)) {
            error(tooDeep->line, tooDeep->message);
            return finish();
        }
        toml::table root;
        try {
            // A syntax error leaves no tree to check, so it is the one message of that run; the
            // checks further down need a complete root.
            root = toml::parse(text, std::string_view(file_));
        } catch (const toml::parse_error& bad) {
            error(static_cast<int>(bad.source().begin.line),
                  "not a valid TOML file: " + std::string(bad.description()));
            return finish();
        }

        ShowScript script;
        script.path = path_;
        // An unknown key is an error, not a warning: a misspelt setting would otherwise leave the
        // default in force without a word.
        for (auto&& [key, value] : root) {
            if (std::find(ShowKeys.begin(), ShowKeys.end(), key.str()) == ShowKeys.end()) {
                error(static_cast<int>(key.source().begin.line),
                      UnknownKeyMessage(key.str(), ShowKeys, "at the top of the script"));
            }
        }

        // Without a name the command gives the root name (from the output's
        // or the script's file name).
        if (const toml::node* name = root.get("name")) {
            script.rootNameLine = LineOf(*name);
            rootName(*name, script.rootName);
        }

        // The show's title: for its web page only (the show file has no
        // place for it), any UTF-8 text.
        if (const toml::node* node = root.get("title")) {
            // value() gives nothing for a node that is not a string, which leads to the error
            // below.
            if (std::optional<std::string> title = node->value<std::string>()) {
                script.title = *title;
            } else {
                error(LineOf(*node), "'title' must be a string (the title of the show's web page)");
            }
        }

        // Read before the slides, since slidesOf copies these as each slide's starting values. A
        // refused value leaves the built-in one in place, so that the slides can still be checked;
        // the error already keeps the script from being handed out.
        Defaults defaults;
        if (const toml::node* node = root.get("duration")) duration(*node, "duration", defaults.durationSeconds);
        if (const toml::node* node = root.get("effect_in")) effect(*node, "effect_in", defaults.effectIn);
        if (const toml::node* node = root.get("effect_out")) effect(*node, "effect_out", defaults.effectOut);
        if (const toml::node* node = root.get("fit")) fit(*node, "fit", defaults.fit);
        if (const toml::node* node = root.get("background")) background(*node, "background", defaults.background);
        if (const toml::node* node = root.get("dither")) dither(*node, "dither", defaults.dither);

        const toml::node* slides = root.get("slide");
        // Null both when the key is absent and when it is no array. The first test below picks out
        // the latter, such as a single-bracket [slide] table; an absent key goes on to the "no
        // slides" message.
        const toml::array* list = slides ? slides->as_array() : nullptr;
        if (slides && (!list || !list->is_array_of_tables())) {
            error(LineOf(*slides), "'slide' must be a list of [[slide]] tables");
        } else if (!list || list->empty()) {
            error(1, "the show has no slides: add one [[slide]] table (with an image) for each slide");
        } else {
            int tooMany = 0;  // the line of the table that holds slide 71
            std::string tooManyWhere;
            // Tables are expanded in order, and each starts at the number after the slides made so
            // far, since a pattern in an earlier table may have given several.
            for (const toml::node& node : *list) {
                size_t before = script.slides.size();
                for (ScriptSlide& made : slidesOf(*node.as_table(), static_cast<int>(before) + 1, defaults)) {
                    script.slides.push_back(std::move(made));
                }
                // True for one table at most, because the count only grows: the one that takes it
                // past the limit. With 68 slides before it and a pattern of five pictures, the
                // count goes from 68 to 73 and script.slides[70] is slide 71. The message waits
                // until after the loop because it gives the total.
                if (before <= size_t{MaxSlides} && script.slides.size() > size_t{MaxSlides}) {
                    tooMany = LineOf(node);
                    const ScriptSlide& extra = script.slides[MaxSlides];
                    if (!extra.pattern.empty()) tooManyWhere = " (a picture of '" + extra.pattern + "')";
                }
            }
            if (tooMany) {
                error(tooMany, "slide " + std::to_string(MaxSlides + 1) + tooManyWhere + ": a show holds at most " +
                                   std::to_string(MaxSlides) + " slides; this one has " +
                                   std::to_string(script.slides.size()));
            }
        }
        // Has to follow the slides: the order is checked against their number after patterns are
        // expanded, not against the number of tables.
        if (const toml::node* order = root.get("image_order")) imageOrder(*order, script);
        // Warnings do not count here: a script with warnings alone is handed out together with
        // them.
        if (errors_ == 0) result_.script = std::move(script);
        return finish();
    }

private:
    // Reports a mistake that keeps the script from being handed out. Callers go on after it, so
    // they must leave their output in a usable state.
    void error(int line, std::string message)
    {
        add(line, true, std::move(message));
        ++errors_;
    }
    void warning(int line, std::string message) { add(line, false, std::move(message)); }
    void add(int line, bool isError, std::string message)
    {
        // The prefix names the slide being read, so helpers such as duration() and effect() serve
        // the show's keys and a slide's alike without being told which.
        result_.diagnostics.push_back(Diagnostic{file_, line, isError, prefix_ + message});
    }

    // Ends a run on every path out of parse().
    ScriptResult finish()
    {
        // Messages arise in the order of the checks, not of the lines: image_order is checked
        // after the slides even if it stands above them. The sort is stable so that messages for
        // the same line stay in the order they were found.
        std::stable_sort(result_.diagnostics.begin(), result_.diagnostics.end(),
                         [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
        // Returning a member would copy it; the move leaves result_ spent.
        return std::move(result_);
    }

    // Stores the name in upper case, and only once RootNameError has passed it. The text as
    // written goes along so that a message can quote what the user typed.
    void rootName(const toml::node& node, std::string& out)
    {
        auto text = node.value<std::string>();
        if (!node.is_string() || !text) {
            error(LineOf(node), "the root name must be a string, not " + std::string(TypeName(node)));
            return;
        }
        std::string name = UpperCase(*text);
        if (auto problem = RootNameError(name, *text)) {
            error(LineOf(node), *problem);
            return;
        }
        out = name;
    }

    // Reads a number of seconds for the show or for a slide. On an error out keeps what it had,
    // which for a slide is the show's default.
    bool duration(const toml::node& node, std::string_view key, double& out)
    {
        if (!node.is_number()) {
            error(LineOf(node), std::string(key) + " must be a number of seconds, not " + std::string(TypeName(node)));
            return false;
        }
        // An integer is cast directly: any 64-bit value becomes a double this way, and one far too
        // large is then refused by the range check below.
        double seconds = node.is_integer() ? static_cast<double>(*node.value<int64_t>()) : *node.value<double>();
        // Must come before the range checks: every comparison with nan is false, so it would pass
        // all of them.
        if (std::isnan(seconds)) {
            error(LineOf(node), std::string(key) + " must be a number of seconds, not nan");
            return false;
        }
        if (seconds < 0) {
            error(LineOf(node),
                  std::string(key) + " is negative (" + Number(seconds) + "); a slide stays 0 seconds or more");
            return false;
        }
        // Infinity, which TOML can write as inf, is refused here as well.
        if (seconds > MaxDurationSeconds) {
            error(LineOf(node), std::string(key) + " " + Number(seconds) + " is out of range: at most " +
                                    Number(MaxDurationSeconds) + " seconds (one hour)");
            return false;
        }
        // Zero is left alone; only values between zero and one tick are raised. A duration of 0.01
        // becomes OneTickSeconds, with a warning.
        if (seconds > 0 && seconds < OneTickSeconds) {
            warning(LineOf(node), std::string(key) + " " + Number(seconds) +
                                      " is shorter than one tick of the player's clock (1/18.2 s); the slide "
                                      "stays until the next tick, as with a duration of one tick (stored as " +
                                      Number(OneTickSeconds) + ")");
            seconds = OneTickSeconds;
        }
        out = seconds;
        return true;
    }

    // Stream output gives up to six significant digits and no trailing zeros: 0.5 is shown as 0.5,
    // where std::to_string would give 0.500000.
    static std::string Number(double value)
    {
        std::ostringstream text;
        text << value;
        return text.str();
    }

    // Takes an effect as a number or a name. Numbers fall in three ranges: those below EffectCount
    // are taken as they are, those from there to 65535 are kept with a warning, and negative or
    // larger ones are errors.
    bool effect(const toml::node& node, std::string_view key, uint16_t& out)
    {
        if (node.is_integer()) {
            // Kept in 64 bits until the range is known; narrowed first, 65536 would turn into
            // effect 0.
            int64_t number = *node.value<int64_t>();
            // This test has to come first: the error test below also matches every number from
            // EffectCount up, and is left with those beyond 16 bits only because the storable ones
            // have returned here.
            if (number >= EffectCount && number <= UINT16_MAX) {
                warning(LineOf(node), std::string(key) + " " + std::to_string(number) +
                                          " is no effect the player has (they are numbered 0 to " +
                                          std::to_string(EffectCount - 1) +
                                          "): the screen stays as it is where it would change; stored as it "
                                          "is, as a show file may hold it");
                out = static_cast<uint16_t>(number);
                return true;
            }
            if (number < 0 || number >= EffectCount) {
                error(LineOf(node), std::string(key) + " " + std::to_string(number) +
                                        " is not an effect: effects are numbered 0 to " +
                                        std::to_string(EffectCount - 1) + " (" + EffectList() + ")");
                return false;
            }
            out = static_cast<uint16_t>(number);
            return true;
        }
        if (!node.is_string()) {
            error(LineOf(node),
                  std::string(key) + " must be an effect name or number, not " + std::string(TypeName(node)));
            return false;
        }
        std::string name = *node.value<std::string>();
        // EffectNumber ignores case, so "Fade" and "fade" are the same effect.
        if (auto number = EffectNumber(name)) {
            out = *number;
            return true;
        }
        error(LineOf(node),
              "unknown effect '" + name + "' for " + std::string(key) + " (effects: " + EffectList() + ")");
        return false;
    }

    void fit(const toml::node& node, std::string_view key, FitMode& out)
    {
        // A value that is no string becomes an empty text, which matches none of the modes and so
        // ends in the same error as a wrong word.
        std::string text = node.is_string() ? Lower(*node.value<std::string>()) : std::string();
        if (text == "letterbox") {
            out = FitMode::Letterbox;
        } else if (text == "fill") {
            out = FitMode::Fill;
        } else if (text == "stretch") {
            out = FitMode::Stretch;
        } else {
            error(LineOf(node), std::string(key) + " must be \"letterbox\", \"fill\" or \"stretch\"");
        }
    }

    // Takes "#RRGGBB" or an array of three integers; any other form falls through to the one error
    // at the end, with out unchanged.
    void background(const toml::node& node, std::string_view key, Rgb8& out)
    {
        if (node.is_string()) {
            std::string text = *node.value<std::string>();
            // Every digit is checked before std::stoi sees it, because stoi throws on text without
            // digits and would quietly accept a sign or stop at the first wrong character.
            bool hex = text.size() == 7 && text[0] == '#' &&
                       std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c); });
            if (hex) {
                // Part i is the two digits from position 1 + 2 * i: "#FF8000" gives FF, 80 and 00,
                // that is 255, 128 and 0.
                auto part = [&](int i) {
                    return static_cast<uint8_t>(std::stoi(text.substr(1 + 2 * i, 2), nullptr, 16));
                };
                out = {part(0), part(1), part(2)};
                return;
            }
        } else if (const toml::array* array = node.as_array(); array && array->size() == 3) {
            std::array<uint8_t, 3> parts{};
            bool good = true;
            for (size_t i = 0; i < 3; ++i) {
                // Only an integer node is asked for its integer: toml++ would
                // convert a float such as 2e55 without a range check.
                std::optional<int64_t> value;
                if ((*array)[i].is_integer()) value = (*array)[i].value<int64_t>();
                // Once false, good stays false, and the test for a value stands before the range
                // tests that read it. The cast below therefore sees only 0 to 255.
                good = good && value && *value >= 0 && *value <= 255;
                if (good) parts[i] = static_cast<uint8_t>(*value);
            }
            if (good) {
                out = {parts[0], parts[1], parts[2]};
                return;
            }
        }
        error(LineOf(node),
              std::string(key) + " must be a colour \"#RRGGBB\" or [red, green, blue] with values 0 to 255");
    }

    // Takes a level or a switch: true is 1 and false is 0.
    void dither(const toml::node& node, std::string_view key, float& out)
    {
        if (node.is_boolean()) {
            out = *node.value<bool>() ? 1.0f : 0.0f;
            return;
        }
        if (node.is_number()) {
            double level = node.is_integer() ? static_cast<double>(*node.value<int64_t>()) : *node.value<double>();
            // Written as what is accepted, so that nan, which fails both comparisons, ends in the
            // error below.
            if (level >= 0 && level <= 1) {
                out = static_cast<float>(level);
                return;
            }
        }
        error(LineOf(node), std::string(key) + " must be a number from 0 (no dithering) to 1 (full), or true/false");
    }

    // Only a TOML boolean will do; 1 or "true" in quotes is refused, and out keeps its value.
    void flagKey(const toml::node& node, std::string_view key, bool& out)
    {
        if (!node.is_boolean()) {
            error(LineOf(node), std::string(key) + " must be true or false, not " + std::string(TypeName(node)));
            return;
        }
        out = *node.value<bool>();
    }

    // Reads a text of the show file. What lands in out is code page 437, not UTF-8, and at most
    // capacity bytes long.
    void text(const toml::node& node, std::string_view key, size_t capacity, std::string& out)
    {
        if (!node.is_string()) {
            error(LineOf(node), std::string(key) + " must be a string, not " + std::string(TypeName(node)));
            return;
        }
        std::string value = *node.value<std::string>();
        // A text in the characters of code page 437 alone (its glyphs for
        // the control bytes too, as init --from writes a show's texts) is
        // those bytes; any other is made one with ShowTextFromUtf8.
        std::optional<std::string> exact = Utf8ToShowText(value);
        // Looking at single bytes is enough: in UTF-8 every byte of a character beyond ASCII is
        // 0x80 or more, so a byte found here is a real control character.
        if (!exact && std::any_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
            error(LineOf(node), std::string(key) + " \"" + value +
                                    "\" holds characters other than printable ASCII, "
                                    "which the show file cannot hold");
            return;
        }
        out = showText(LineOf(node), key, value, capacity, exact);
    }

    // value (UTF-8) as the show stores it, in code page 437, with a warning
    // when a character has no form there or the text is cut to capacity.
    std::string showText(int line, std::string_view key, const std::string& value, size_t capacity,
                         const std::optional<std::string>& exact = std::nullopt)
    {
        // An exact conversion has lost nothing by definition, so it never brings the warning about
        // missing letters.
        ShowText text = exact ? ShowText{*exact, false} : ShowTextFromUtf8(value);
        if (text.lost) {
            warning(line, std::string(key) + " \"" + value +
                              "\" holds characters that code page 437 (the DOS text screen's characters) has no "
                              "letter for: stored as \"" +
                              Utf8FromShowText(text.bytes) + "\"");
        }
        // The cut comes after the conversion: in code page 437 a character is one byte, so
        // capacity counts characters and none can be split. The messages turn the bytes back into
        // UTF-8 to show what will really be stored.
        if (text.bytes.size() > capacity) {
            text.bytes.resize(capacity);
            warning(line, std::string(key) + " \"" + value + "\" is cut to " + std::to_string(capacity) +
                              " characters: \"" + Utf8FromShowText(text.bytes) + "\"");
        }
        return text.bytes;
    }

    // The keys that keep what a show file read back holds.
    void exactKeys(const toml::table& table, ScriptSlide& slide)
    {
        if (const toml::node* node = table.get("options")) {
            // The two ways of giving the letters exclude each other. Reading goes on after the
            // error so that mistakes in the letters are reported as well.
            if (table.get("ends_show") || table.get("flag")) {
                error(LineOf(*node),
                      "options sets the option letters; leave out ends_show and flag, which it sets "
                      "(X ends the show, F sets the flag)");
            }
            std::string letters;
            text(*node, "options", OptionsCapacity, letters);
            // Set even when the text is empty: options = "" means no letters at all, which
            // ScriptSlide::options() tells apart from the key being absent.
            slide.optionLetters = letters;
            // Keeps the two switches in agreement with the letters: "XF" sets both, and any other
            // letters leave them off. The search is for capitals only. It overrides what slidesOf
            // set before, which is why exactKeys is called after those keys are read.
            slide.endsShow = letters.find('X') != std::string::npos;
            slide.flag = letters.find('F') != std::string::npos;
        }
        if (const toml::node* node = table.get("storage")) {
            std::string text = node->is_string() ? Lower(*node->value<std::string>()) : std::string();
            if (text == "raw") {
                slide.storage = ScriptSlide::Storage::Raw;
            } else if (text == "run-length") {
                slide.storage = ScriptSlide::Storage::RunLength;
            } else {
                error(LineOf(*node), "storage must be \"raw\" or \"run-length\"");
            }
        }
        if (const toml::node* node = table.get("duration_real48")) {
            if (table.get("duration")) {
                error(LineOf(*node), "duration_real48 gives the duration's stored bytes; leave out duration");
            }
            // The bytes go to storedDuration as written, first byte first; durationSeconds is left
            // as it is, so code that needs the exact value has to look at storedDuration first.
            if (auto bytes = HexBytes(*node, 6)) {
                slide.storedDuration.emplace();
                std::copy(bytes->begin(), bytes->end(), slide.storedDuration->begin());
            } else {
                error(LineOf(*node),
                      "duration_real48 must be the duration's six bytes in hexadecimal, as stored "
                      "(\"85 9A 99 99 99 11\" is 18.2 seconds)");
            }
        }
        if (const toml::node* node = table.get("own_palette")) flagKey(*node, "own_palette", slide.ownPalette);
        if (const toml::node* node = table.get("unread_bytes")) {
            // HexBytes gives nothing for a wrong length or a wrong character, so the field itself
            // tells whether the value was good.
            slide.unreadBytes = HexBytes(*node, UnreadByteCount);
            if (!slide.unreadBytes) {
                error(LineOf(*node), "unread_bytes must be " + std::to_string(UnreadByteCount) +
                                         " bytes in hexadecimal: the record's mode number, reserved fields and "
                                         "the character bytes of its name, title and options, as stored");
            }
        }
    }

    // count bytes written in hexadecimal, spaces between them allowed.
    static std::optional<std::vector<uint8_t>> HexBytes(const toml::node& node, size_t count)
    {
        if (!node.is_string()) return std::nullopt;
        std::string hex;
        std::string written = *node.value<std::string>();
        // Spaces are dropped wherever they stand, even inside a pair; other white space counts as
        // a wrong character. "85 9A 99 99 99 11" becomes twelve digits, which is right for a count
        // of 6.
        for (char c : written) {
            if (c != ' ') hex += c;
        }
        // With the length and the digits settled here, the std::stoi calls below cannot throw.
        if (hex.size() != count * 2 ||
            !std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); })) {
            return std::nullopt;
        }
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
        return bytes;
    }

    // Reads the order in which the images are stored. The script counts slides from 1 and
    // ShowScript from 0: with three slides, [3, 1, 2] is stored as 2, 0, 1.
    void imageOrder(const toml::node& node, ShowScript& script)
    {
        const toml::array* array = node.as_array();
        const size_t count = script.slides.size();
        std::vector<int> order;
        std::vector<bool> seen(count, false);
        // The right length together with no repeats makes the list name every slide exactly once.
        // If the node is no array, good is false and the loop never touches the null pointer.
        bool good = array && array->size() == count;
        for (size_t i = 0; good && i < array->size(); ++i) {
            std::optional<int64_t> number;
            if ((*array)[i].is_integer()) number = (*array)[i].value<int64_t>();
            // The range is tested before seen is indexed, so a 0 or a number above the count is
            // refused without reaching outside the vector. In [1, 1, 2] the second 1 is caught by
            // seen.
            good = number && *number >= 1 && static_cast<size_t>(*number) <= count &&
                   !seen[static_cast<size_t>(*number - 1)];
            if (good) {
                seen[static_cast<size_t>(*number - 1)] = true;
                order.push_back(static_cast<int>(*number - 1));
            }
        }
        if (!good) {
            error(LineOf(node), "image_order must name each of the " + std::to_string(count) +
                                    " slides once, by number, in the order their images are stored");
            return;
        }
        script.imageOrder = std::move(order);
    }

    // The slides of one [[slide]] table: one, or one per picture its image
    // pattern matches, each with the table's other keys.
    std::vector<ScriptSlide> slidesOf(const toml::table& table, int number, const Defaults& defaults)
    {
        // From here to the clear() further down, every message names this slide.
        prefix_ = "slide " + std::to_string(number) + ": ";
        ScriptSlide slide;
        slide.number = number;
        slide.line = LineOf(table);
        // The show's settings go in first; the slide's own keys overwrite them below.
        slide.durationSeconds = defaults.durationSeconds;
        slide.effectIn = defaults.effectIn;
        slide.effectOut = defaults.effectOut;
        slide.fit = defaults.fit;
        slide.background = defaults.background;
        slide.dither = defaults.dither;

        for (auto&& [key, value] : table) {
            if (std::find(SlideKeys.begin(), SlideKeys.end(), key.str()) == SlideKeys.end()) {
                error(static_cast<int>(key.source().begin.line), UnknownKeyMessage(key.str(), SlideKeys, "in a slide"));
            }
        }
        // The pictures: the one named, or those a pattern matches (a name
        // that is an existing file is that file, whatever it holds).
        std::vector<std::string> pictures;
        if (const toml::node* image = table.get("image")) {
            // Messages about the picture or a title made from its name point at this line rather
            // than at the table's first one.
            slide.imageLine = LineOf(*image);
            if (!image->is_string() || image->value<std::string>()->empty()) {
                error(slide.imageLine,
                      std::string("image must be the name of a picture file (") + PictureFormatsText + ")");
            } else if (image->value<std::string>()->find('\0') != std::string::npos) {
                // A file name ends at its first zero byte: the rest would be
                // dropped without a word.
                error(slide.imageLine, "image holds a zero byte (\\u0000), which no file name can hold");
            } else {
                std::string text = *image->value<std::string>();
                // With an error_code, exists() does not throw when the file system cannot answer;
                // such a name then counts as not existing and is tried as a pattern.
                std::error_code ignored;
                if (HasGlobCharacters(text) && !std::filesystem::exists(resolve(text), ignored)) {
                    slide.pattern = text;
                    // A pattern is matched in the script's folder, just as resolve() looks for a
                    // plain name there.
                    GlobMatches matches = MatchGlob(path_.parent_path(), text);
                    pictures = std::move(matches.paths);
                    // Pictures that only the case of their names keeps out.
                    std::string caseOnly;
                    // The wording is prepared once because it ends up in either of two messages:
                    // the error when nothing matched, or a warning when some pictures did.
                    if (!matches.caseOnly.empty()) {
                        size_t count = matches.caseOnly.size();
                        caseOnly = std::to_string(count) +
                                   (count == 1 ? " picture that differs" : " pictures that differ") +
                                   " from it only in case, such as " + matches.caseOnly[0] +
                                   " (only the extension is matched in any case)";
                    }
                    if (!matches.error.empty()) {
                        error(slide.imageLine, "the pattern '" + text + "' cannot be followed: " + matches.error);
                        // Matches found before the failure are dropped, so that an incomplete set
                        // is not taken for the slides of this table.
                        pictures.clear();
                    } else if (pictures.empty()) {
                        std::string folder = path_.parent_path().string();
                        error(slide.imageLine,
                              "no picture matches the pattern '" + text + "'" +
                                  (std::filesystem::path(text).is_absolute()
                                       ? std::string()
                                       : " (in " + (folder.empty() ? std::string(".") : folder) + ")") +
                                  (caseOnly.empty() ? std::string() : "; it leaves out " + caseOnly));
                    } else if (!caseOnly.empty()) {
                        warning(slide.imageLine, "the pattern '" + text + "' leaves out " + caseOnly);
                    }
                    // The table's keys hold for all its pictures, so messages about them name the
                    // whole range: three pictures from slide 4 on give "slides 4-6". It is set
                    // only now because the messages about the pattern itself belong to the single
                    // table.
                    if (matches.error.empty() && pictures.size() > 1) {
                        prefix_ = "slides " + std::to_string(number) + "-" +
                                  std::to_string(number + static_cast<int>(pictures.size()) - 1) + " ('" + text +
                                  "'): ";
                    }
                } else {
                    // A plain name is taken without looking whether the file exists.
                    pictures.push_back(text);
                }
            }
        } else {
            // The slide still needs a line for later messages, so it takes the table's.
            slide.imageLine = slide.line;
            error(slide.line, "the slide has no image: add image = \"picture.png\"");
        }

        // The keys are read once for the table, before it is split into slides, so that a bad
        // value in a table with a pattern is reported once and not for every picture.
        if (const toml::node* node = table.get("duration")) duration(*node, "duration", slide.durationSeconds);
        if (const toml::node* node = table.get("effect_in")) effect(*node, "effect_in", slide.effectIn);
        if (const toml::node* node = table.get("effect_out")) effect(*node, "effect_out", slide.effectOut);
        if (const toml::node* node = table.get("keep_palette")) flagKey(*node, "keep_palette", slide.keepPalette);
        if (const toml::node* node = table.get("ends_show")) flagKey(*node, "ends_show", slide.endsShow);
        if (const toml::node* node = table.get("flag")) flagKey(*node, "flag", slide.flag);
        // The optionals tell a key that is absent from one given as an empty text: name = "" gives
        // an empty name, not the one made from the file name. emplace() makes the string that
        // text() then writes into.
        std::optional<std::string> name, title;
        if (const toml::node* node = table.get("name")) text(*node, "name", NameCapacity, name.emplace());
        if (const toml::node* node = table.get("title")) text(*node, "title", TitleCapacity, title.emplace());
        if (const toml::node* node = table.get("fit")) fit(*node, "fit", slide.fit);
        if (const toml::node* node = table.get("background")) background(*node, "background", slide.background);
        if (const toml::node* node = table.get("dither")) dither(*node, "dither", slide.dither);
        // Comes after ends_show and flag, since options replaces both.
        exactKeys(table, slide);
        prefix_.clear();

        // Name and title default to the picture's file name, in code page
        // 437 as far as it goes, the name upper-cased.
        auto printable = [](std::string text) {
            text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }),
                       text.end());
            return text;
        };
        // A table whose image was refused still gives one slide without a picture. The numbers of
        // the slides after it, and the count image_order is checked against, then stay as the user
        // would count them.
        if (pictures.empty()) pictures.emplace_back();
        std::vector<ScriptSlide> made;
        for (const std::string& picture : pictures) {
            ScriptSlide one = slide;
            // Counts on from the table's number: with three pictures at slide 4, made.size() is 0,
            // 1 and 2 and the slides are 4, 5 and 6.
            one.number = number + static_cast<int>(made.size());
            one.imageText = picture;
            // For an empty name resolve() would give the script's folder, so image is left empty
            // instead.
            if (!picture.empty()) one.image = resolve(picture);
            std::string stem = std::filesystem::path(picture).stem().string();
            // Upper-casing is done while the text is still UTF-8, and the cut after the
            // conversion, where a byte is a character. Unlike the title, a name made this way is
            // shortened or loses letters without a warning.
            one.name = name ? *name : ShowTextFromUtf8(UpperUtf8(printable(stem))).bytes.substr(0, NameCapacity);
            if (title) {
                one.title = *title;
            } else {
                // This message concerns one picture, so it names that slide and not the range set
                // for the table's keys.
                prefix_ = "slide " + std::to_string(one.number) + ": ";
                // Goes through showText so that letters code page 437 lacks are reported. A title
                // given in the script had its warnings when text() read it.
                one.title =
                    showText(one.imageLine, "title", Utf8Fitting(printable(stem), TitleCapacity), TitleCapacity);
                prefix_.clear();
            }
            made.push_back(std::move(one));
        }
        return made;
    }

    // Relative names count from the script's folder, not from the directory the command runs in.
    std::filesystem::path resolve(const std::string& text) const
    {
        std::filesystem::path picture(text);
        return picture.is_absolute() ? picture : path_.parent_path() / picture;
    }

    std::filesystem::path path_;
    // The path as text, given to toml++ as the source's name and put into every diagnostic.
    std::string file_;
    // Put in front of each message; empty except while slidesOf reads a table.
    std::string prefix_;
    // Diagnostics gather here as they are found; the script is added at the end of parse(), if at
    // all.
    ScriptResult result_;
    // Counts errors only, not warnings; zero is the condition for handing out the script.
    int errors_ = 0;
};

}  // namespace

// The names are the words Parser::fit accepts, so a mode written out with them reads back as the
// same one.
std::string_view FitModeName(FitMode mode)
{
    switch (mode) {
    case FitMode::Letterbox: return "letterbox";
    case FitMode::Fill: return "fill";
    case FitMode::Stretch: return "stretch";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "letterbox";
}

// The letters to store in the record. Letters given outright win, even when there are none;
// otherwise they come from the two switches, X before F, so both together give "XF".
std::string ScriptSlide::options() const
{
    if (optionLetters) return *optionLetters;
    std::string letters;
    if (endsShow) letters += 'X';
    if (flag) letters += 'F';
    return letters;
}

// Formats as "file:12: error: ...". A line of 0 stands for a message about the whole file, such as
// one that cannot be read, and leaves the number out.
std::string Diagnostic::text() const
{
    std::string where = showwriter::NameText(file);
    if (line > 0) where += ":" + std::to_string(line);
    return where + (error ? ": error: " : ": warning: ") + showwriter::NameText(message);
}

// Returns what is wrong with a root name, or nothing if it can be used. The name is checked in
// upper case; written is the user's own spelling for the message, and name stands in for it when
// empty.
std::optional<std::string> RootNameError(std::string_view name, std::string_view written)
{
    std::string upper = UpperCase(name);
    if (written.empty()) written = name;
    // The length comes first because it has its own explanation: for SUNFLOWERS the message shows
    // the cut-off name "SUNFLOWER.ex".
    if (upper.size() > MaxRootNameLength) {
        return "the root name '" + upper + "' has " + std::to_string(upper.size()) +
               " characters; at most 8 fit a DOS file name, and with more the player would look for a cut-off "
               "name like \"" +
               upper.substr(0, 9) + ".ex\" and never find its own show file";
    }
    if (auto problem = showwriter::RootNameProblem(upper)) {
        return "the root name '" + std::string(written) + "' cannot be used: " + *problem;
    }
    return std::nullopt;
}

// Makes a usable root name out of any text, such as a file name. It returns the problem, or
// nothing on success, and only then writes to made, which must not be null. "my  show.1" becomes
// MY_SHOW_1, is cut to MY_SHOW_ at eight characters and ends as MY_SHOW once the trailing '_' is
// taken off.
std::optional<std::string> MakeRootName(std::string_view text, std::string* made)
{
    // Each run of characters a DOS name cannot hold becomes one '_'.
    static constexpr std::string_view Allowed = "!#$%&'()-@^_`{}~";
    // Letters without an ASCII form are transliterated first (É gives E).
    std::string name;
    bool gap = false;
    for (char c : AsciiFromUtf8(text)) {
        auto u = static_cast<unsigned char>(c);
        // The test for ASCII comes first, so that isalnum, which depends on the locale, decides
        // only about ASCII characters.
        bool good = u < 0x80 && (std::isalnum(u) || Allowed.find(c) != std::string_view::npos);
        if (!good) {
            gap = true;
            continue;
        }
        // The '_' is written only when a good character follows, which makes one of a whole run
        // and puts none at the start or the end for characters that were left out.
        if (gap && !name.empty()) name += '_';
        gap = false;
        name += static_cast<char>(std::toupper(u));
    }
    // The cut comes before the trailing '_' is removed, because it can itself leave one at the
    // end.
    if (name.size() > MaxRootNameLength) name.resize(MaxRootNameLength);
    while (!name.empty() && name.back() == '_') name.pop_back();
    if (name.empty()) {
        return "'" + std::string(text) +
               "' holds no character a DOS file name can hold (letters, digits and "
               "! # $ % & ' ( ) - @ ^ _ ` { } ~)";
    }
    // A name made only of allowed characters can still be refused, so it passes the same check
    // RootNameError uses.
    if (auto problem = showwriter::RootNameProblem(name)) return *problem;
    *made = name;
    return std::nullopt;
}

// Only the given name is lowered, so the match relies on EffectName giving lower-case names.
std::optional<uint16_t> EffectNumber(std::string_view name)
{
    std::string lower = Lower(name);
    for (uint16_t effect = 0; effect < EffectCount; ++effect) {
        if (showwriter::EffectName(effect) == lower) return effect;
    }
    return std::nullopt;
}

ScriptResult ParseShowScriptText(std::string_view text, const std::filesystem::path& path)
{
    // A new Parser for every script, as one object serves for a single parse.
    return Parser(path).parse(text);
}

// Reads the file and hands its bytes to ParseShowScriptText. A FileReadError becomes a diagnostic
// like any other, so callers have one place to look for what went wrong.
ScriptResult ParseShowScript(const std::filesystem::path& path)
{
    auto refuse = [&](const std::string& why) {
        ScriptResult result;
        result.diagnostics.push_back({path.string(), 0, true, "cannot read the show script: " + why});
        return result;
    };
    std::vector<uint8_t> bytes;
    try {
        showwriter::RegularFile file(path);
        // Checked before readAll(), so that a huge file given by mistake is not loaded just to be
        // refused.
        if (file.size() > MaxScriptBytes) {
            return refuse("it is " + std::to_string(file.size()) + " bytes long; a show script is at most " +
                          showwriter::SizeText(MaxScriptBytes));
        }
        bytes = file.readAll();
    } catch (const showwriter::FileReadError& error) {
        return refuse(error.reason);
    }
    // The view points into bytes, which stays alive until the parse has returned.
    return ParseShowScriptText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

}  // namespace authoring
