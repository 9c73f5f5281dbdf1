#pragma once

#include "kit/KYPalette.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/TextView.h"

#include <QRectF>
#include <QString>

#include <optional>

enum KYTextVerticalAlignment : int {
    KYTextVerticalAlignmentTop = 0,
    KYTextVerticalAlignmentCenter = 1,
};

// A multi-line text view that shows a grey placeholder while it is empty
// and can keep a short text in its vertical middle.
class KYTextView : public platform::TextView {
public:
    static constexpr quint32 kDefaultPlaceholderColor = KYPalette::kPlaceholder;
    static constexpr double kDefaultFontSize = 14;
    // Where the placeholder sits: in from the left (or the right, when the
    // text is right-aligned) and down from the top unless centred.
    static constexpr double kPlaceholderSideMargin = 6;
    static constexpr double kPlaceholderTop = 8;

    explicit KYTextView(const QRectF& frame = QRectF());

    // The font set on the view, else the 14-point system font: what the
    // placeholder is drawn in.
    platform::Font myFont() const;

    const QString& placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);
    // The placeholder text set last.
    const QString& lastPlaceholder() const { return lastPlaceholder_; }
    // kDefaultPlaceholderColor until a colour is set.
    platform::Color placeholderColor() const;
    void setPlaceholderColor(const platform::Color& color);

    // KYTextVerticalAlignmentCenter keeps a text shorter than the view in
    // its vertical middle; any other value leaves it at the top.
    int textVerticalAlignment() const { return textVerticalAlignment_; }
    void setTextVerticalAlignment(int alignment);

    // TextView:
    void setText(const QString& text) override;
    void setFont(const platform::Font& font) override;
    // View:
    void draw(QPainter& painter, const QRectF& rect) override;

protected:
    // View:
    void sizeDidChange(const QSizeF& oldSize) override;
    // ScrollView:
    void contentSizeDidChange(const QSizeF& oldSize) override;

private:
    // Shows or hides the placeholder to match the text, redrawing on a change.
    void drawPlaceholder();
    void textChanged();
    void centreVertically();

    QString placeholder_;
    QString lastPlaceholder_;
    std::optional<platform::Color> placeholderColor_;
    int textVerticalAlignment_ = KYTextVerticalAlignmentTop;
    bool hasOwnFont_ = false;
    bool shouldDrawPlaceholder_ = false;
    // The view's own text changes, for as long as the view lives.
    platform::Subscription textChanges_;
};
