#pragma once

#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/TextEngine.h"
#include "platform/toolkit/core/View.h"

#include <QString>

#include <optional>

namespace platform {

enum class LineBreakMode {
    WordWrap,       // wrap at words; lines past the last are cut off
    CharWrap,       // wrap between any characters
    Clip,           // no ellipsis; a single line runs past the edge and is clipped there
    TruncatingHead, // "…end of the text"
    TruncatingTail, // "start of the text…"
    TruncatingMiddle,
};

// A view that shows read-only text: plain text in one font and colour, or
// attributed text. Text is always plain text, never interpreted as markup.
// The text is laid out in the bounds and centred vertically in them. A
// label takes no touches unless user interaction is enabled on it.
class Label : public View {
public:
    static constexpr double kDefaultFontSize = 17;
    static constexpr QSizeF kDefaultShadowOffset{0, -1};

    explicit Label(const QRectF& frame = QRectF());
    ~Label() override;

    // Setting the text drops any attributed text.
    const QString& text() const { return text_; }
    void setText(const QString& text);

    // On attributed text, these apply to the whole string.
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);

    // Runs without a font or colour of their own take the label's. Setting
    // it sets text() to its plain string.
    bool hasAttributedText() const { return attributed_.has_value(); }
    // The attributed text, or the plain text as one run in the label's font and colour.
    AttributedString attributedText() const;
    void setAttributedText(const AttributedString& text);

    // 0: as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);

    // Shrinks the font, not below minimumScaleFactor (0: no limit) of its
    // size, until the text fits the width (on one line, or within the lines
    // allowed and the height).
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor);

    // The text drawn again, in this colour and offset, under itself. A
    // clear colour (the default) draws no shadow.
    const Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& color);
    QSizeF shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const QSizeF& offset);

    // While highlighted, all text takes highlightedTextColor when one is set.
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> color);

    // A disabled label draws all its text in disabledTextColor().
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    static Color disabledTextColor();

    // The width a multi-line label wraps at when asked for its intrinsic
    // size; 0: its current width, or unbounded while it has none.
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double width);

    // Where the text goes within the bounds, at most numberOfLines lines (0:
    // any): its size is the text's, within the bounds' width and height.
    // Sizing goes through it, so a subclass can inset the text (and then
    // inset the rect in drawTextInRect too).
    virtual QRectF textRectForBounds(const QRectF& bounds, int numberOfLines) const;
    // Lays the text out in the rect and paints it centred vertically there.
    virtual void drawTextInRect(QPainter& painter, const QRectF& rect);

    // The laid out text for a rect, as drawTextInRect paints it: the same
    // layout that measuring the label at that width made, when the text
    // fits the rect's height.
    TextEngine::SharedLayout layoutForRect(const QRectF& rect) const;

    // View:
    void draw(QPainter& painter, const QRectF& rect) override;
    // The text's size at the width (0 or less: unbounded), within the lines allowed.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    QSizeF intrinsicContentSize() const override;

private:
    // The text as the engine lays it out, fonts scaled by fontScale.
    AttributedString content(double fontScale = 1) const;
    TextOptions options(double maxHeight) const;
    // The factor the font shrinks by to fit the rect (1 when it need not).
    double fittingScale(const QRectF& rect) const;
    // The look changed.
    void changed();
    // The look and maybe the size changed.
    void contentChanged();

    QString text_;
    std::optional<AttributedString> attributed_;
    Font font_ = Font::system(kDefaultFontSize);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncatingTail;
    bool adjustsFontSize_ = false;
    double minimumScaleFactor_ = 0;
    Color shadowColor_ = Color::clear();
    QSizeF shadowOffset_ = kDefaultShadowOffset;
    bool highlighted_ = false;
    std::optional<Color> highlightedTextColor_;
    bool enabled_ = true;
    double preferredMaxLayoutWidth_ = 0;
    // What drawTextInRect laid out last and the rect it was for, kept
    // until the text or anything about how it is laid out changes.
    TextEngine::SharedLayout drawnLayout_;
    QRectF drawnRect_;
};

} // namespace platform
