// The pre-scan of a show script's nesting and key lengths; see toml_bounds.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/toml_bounds.h"

#include <vector>

namespace authoring {

namespace {

class BoundsScan {
public:
    explicit BoundsScan(std::string_view text) : text_(text) {}

    std::optional<TomlBoundsError> run()
    {
        bool lineStart = true;
        while (!failed() && pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
                // A new line at the top starts a key or a header; inside an
                // array (which may span lines) it is only space.
                if (frames_.empty()) lineStart = true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
                continue;
            }
            if (c == '#') {
                skipComment();
                continue;
            }
            if (lineStart) {
                lineStart = false;
                if (c == '[') {
                    header();
                } else {
                    key(headerDepth_);
                }
                continue;
            }
            value();
        }
        return error_;
    }

private:
    // An open array or inline table and the depth inside it.
    struct Frame {
        char close;
        int depth;
    };

    bool failed() const { return error_.has_value(); }

    void fail(const std::string& message)
    {
        if (!error_) error_ = TomlBoundsError{line_, message};
    }

    void checkDepth(int depth)
    {
        if (depth > MaxTomlNesting) {
            fail("the tables, keys and arrays here nest more than " + std::to_string(MaxTomlNesting) +
                 " levels deep; a show script needs no more than 3");
        }
    }

    void skipComment()
    {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    }

    // A string at pos_, of any of TOML's four kinds, with its quotes.
    void skipString()
    {
        const char quote = text_[pos_];
        const bool multi = text_.compare(pos_, 3, std::string(3, quote)) == 0;
        const bool escapes = quote == '"';
        pos_ += multi ? 3 : 1;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (escapes && c == '\\') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++line_;
                pos_ += 2;
                continue;
            }
            if (c == '\n') {
                if (!multi) return;  // the parser says what is wrong
                ++line_;
            }
            if (c == quote) {
                if (!multi) {
                    ++pos_;
                    return;
                }
                if (text_.compare(pos_, 3, std::string(3, quote)) == 0) {
                    pos_ += 3;
                    // Up to two more quotes belong to the string.
                    for (int more = 0; more < 2 && pos_ < text_.size() && text_[pos_] == quote; ++more) ++pos_;
                    return;
                }
            }
            ++pos_;
        }
    }

    // A key, dotted or not, up to what follows it ('=', ']', or anything it
    // cannot hold); returns how many parts it has.
    int keyParts()
    {
        int parts = 1;
        size_t partStart = pos_;
        while (!failed() && pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '"' || c == '\'') {
                skipString();
            } else if (c == '.') {
                ++parts;
                ++pos_;
                partStart = pos_;
            } else if (c == ' ' || c == '\t') {
                ++pos_;
            } else if (c == '=' || c == ']' || c == '\n' || c == '#' || c == ',' || c == '}' || c == '{' || c == '[') {
                break;
            } else {
                ++pos_;
            }
            if (pos_ - partStart > MaxTomlKeyBytes) {
                fail("a key longer than " + std::to_string(MaxTomlKeyBytes) + " bytes");
            }
        }
        return parts;
    }

    // A table header, [a.b] or [[a.b]]: the depth of the keys under it.
    void header()
    {
        ++pos_;
        int depth = 0;
        if (pos_ < text_.size() && text_[pos_] == '[') {
            ++pos_;
            depth = 1;  // the array of tables
        }
        depth += keyParts();
        checkDepth(depth);
        headerDepth_ = depth;
        while (pos_ < text_.size() && text_[pos_] == ']') ++pos_;
    }

    // A key at the top or in an inline table, and its '=': the value's
    // depth is then base and the key's parts.
    void key(int base)
    {
        valueDepth_ = base + keyParts();
        checkDepth(valueDepth_);
        if (pos_ < text_.size() && text_[pos_] == '=') ++pos_;
    }

    // One piece of a value: strings, brackets and the keys of inline tables.
    void value()
    {
        const char c = text_[pos_];
        if (c == '"' || c == '\'') {
            skipString();
        } else if (c == '[' || c == '{') {
            ++pos_;
            frames_.push_back({c == '[' ? ']' : '}', valueDepth_ + 1});
            checkDepth(valueDepth_ + 1);
            if (c == '{') {
                skipBlanks();
                if (pos_ < text_.size() && text_[pos_] != '}') key(frames_.back().depth);
            } else {
                valueDepth_ = frames_.back().depth;
            }
        } else if (c == ']' || c == '}') {
            ++pos_;
            if (!frames_.empty()) frames_.pop_back();
            valueDepth_ = frames_.empty() ? headerDepth_ : frames_.back().depth;
        } else if (c == ',') {
            ++pos_;
            if (!frames_.empty() && frames_.back().close == '}') {
                skipBlanks();
                key(frames_.back().depth);
            } else if (!frames_.empty()) {
                valueDepth_ = frames_.back().depth;
            }
        } else {
            ++pos_;
        }
    }

    void skipBlanks()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    int headerDepth_ = 0;
    int valueDepth_ = 0;
    std::vector<Frame> frames_;
    std::optional<TomlBoundsError> error_;
};

}  // namespace

std::optional<TomlBoundsError> FindTomlBoundsError(std::string_view text) { return BoundsScan(text).run(); }

}  // namespace authoring
