/*
 * Styles a pill-shaped text field. The constructor applies the default colour, font, insets and
 * thin border. The corner radius is half the height, set at construction and again on every size
 * change. Text and editing rects are both the base text rect of the bounds shrunk by the insets,
 * so typed and shown text start at the same place.
 */
#include "controls/KYTextField.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Font.h"

using platform::AttributedString;
using platform::Font;
using platform::TextAttributes;
using UIColorKYAdditions::colorWithHex;

KYTextField::KYTextField(const QRectF& frame) : platform::TextField(frame) {
    initDefaultStyle();
}

void KYTextField::initDefaultStyle() {
    setTextFieldStyle(kDefaultStyle);
    setInsets(kDefaultInsets);
    setBorderWidth(kBorderWidth);
    setBorderColor(colorWithHex(kBorderColor));
    // Half the height makes both ends semicircles; a 30-high field gets radius 15.
    setCornerRadius(bounds().height() / 2);
}

void KYTextField::setTextFieldStyle(int style) {
    textFieldStyle_ = style;
    if (style == kDefaultStyle) {
        setTextColor(colorWithHex(kTextColor));
        setFont(Font::system(kFontSize));
    }
}

void KYTextField::setInsets(const platform::EdgeInsets& insets) {
    insets_ = insets;
    // Both are requested because the text rect moves with the insets.
    setNeedsLayout();
    setNeedsDisplay();
}

void KYTextField::sizeDidChange(const QSizeF& oldSize) {
    platform::TextField::sizeDidChange(oldSize);
    // This keeps the ends round after any resize.
    setCornerRadius(bounds().height() / 2);
}

void KYTextField::setPlaceholder(const QString& placeholder) {
    // The placeholder always uses the field's font size and the grey, whatever the style.
    setAttributedPlaceholder(
        AttributedString(placeholder, TextAttributes{.font = Font::system(kFontSize),
                                                     .foregroundColor = colorWithHex(kPlaceholderColor)}));
}

QRectF KYTextField::inset(const QRectF& bounds) const {
    // Example: with a left inset of 15 and the others 0, bounds (0, 0, 200, 30) become (15, 0,
    // 185, 30).
    return QRectF(bounds.x() + insets_.left, bounds.y() + insets_.top, bounds.width() - insets_.left - insets_.right,
                  bounds.height() - insets_.top - insets_.bottom);
}

QRectF KYTextField::textRectForBounds(const QRectF& bounds) const {
    return platform::TextField::textRectForBounds(inset(bounds));
}

QRectF KYTextField::editingRectForBounds(const QRectF& bounds) const {
    // The inherited editing rect is the inherited text rect; going through
    // the virtual would inset twice.
    return platform::TextField::textRectForBounds(inset(bounds));
}
