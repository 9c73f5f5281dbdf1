#pragma once

#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/TextEngine.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

enum class UnderlineStyle { None, Single };

// How the lines of a paragraph sit: extra space between its lines, and an
// alignment that, when set, wins over the label's own.
struct ParagraphStyle {
    double lineSpacing = 0;
    std::optional<TextAlignment> alignment = std::nullopt;

    bool operator==(const ParagraphStyle&) const = default;
};

// The attributes of a stretch of text. An unset attribute falls back to the
// label's (font, colour) or to none (underline, stroke). Designated
// initialisers read well: TextAttributes{.font = f, .foregroundColor = c}.
struct TextAttributes {
    std::optional<Font> font = std::nullopt;
    std::optional<Color> foregroundColor = std::nullopt;
    std::optional<UnderlineStyle> underline = std::nullopt;
    // A percentage of the font size. Positive: the outline only (hollow
    // glyphs); negative: the outline over filled glyphs; 0: no outline.
    std::optional<double> strokeWidth = std::nullopt;
    // The outline's colour; unset means the foreground colour.
    std::optional<Color> strokeColor = std::nullopt;
    std::optional<ParagraphStyle> paragraph = std::nullopt;

    // These attributes with every attribute that `other` sets taken from it.
    TextAttributes mergedWith(const TextAttributes& other) const;
    bool operator==(const TextAttributes&) const = default;
};

// Text with attributes over UTF-16 ranges: a value type. Runs cover the
// whole text without gaps, in order, and neighbours never have equal
// attributes.
class AttributedString {
public:
    struct Run {
        int start = 0;
        int length = 0;
        TextAttributes attributes;

        bool operator==(const Run&) const = default;
    };

    AttributedString() = default;
    explicit AttributedString(QString text, TextAttributes attributes = {});

    // The plain text.
    const QString& string() const { return text_; }
    int length() const { return int(text_.size()); }
    bool isEmpty() const { return text_.isEmpty(); }
    const std::vector<Run>& runs() const { return runs_; }

    // The attributes at a UTF-16 index (0 <= index < length()), and the run
    // they hold over.
    const TextAttributes& attributesAt(int index, Run* effectiveRun = nullptr) const;

    // Merges the set attributes into the range, splitting runs at its ends.
    void addAttributes(const TextAttributes& attributes, int start, int length);
    // Replaces all attributes over the range.
    void setAttributes(const TextAttributes& attributes, int start, int length);
    // Lets `change` edit the attributes of every run within the range.
    void updateAttributes(int start, int length, const std::function<void(TextAttributes&)>& change);

    void append(const AttributedString& other);
    void append(const QString& text, const TextAttributes& attributes = {});

    bool operator==(const AttributedString&) const = default;

private:
    // Splits the run containing `index` so that a run starts there.
    void splitAt(int index);
    void coalesce();

    QString text_;
    std::vector<Run> runs_;
};

} // namespace platform
