/*
 * Gives KYButton its fixed looks. lookOf turns a style number into a title font size and title
 * colours, while the style's low bit alone decides between a filled and an outlined background.
 * setButtonStyle applies the title part, then calls setEnabled with the current state, so the
 * background and border are redrawn from buttonStyle_ and the enabled flag. setHighlighted only
 * swaps the border colour.
 */
#include "controls/KYButton.h"

#include "kit/KYPalette.h"
#include "kit/UIColorKYAdditions.h"
#include "kit/UIImageKYAdditions.h"

#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <optional>

using platform::Color;
using platform::ControlState;
using platform::Font;
using platform::Image;
using UIColorKYAdditions::colorWithHex;

namespace {

struct Look {
    double fontSize;
    quint32 title;
    quint32 pressedTitle;
};

// Filled looks keep a white title when pressed, while outlined ones go from the accent to the
// pressed accent. Unknown numbers, 0 among them, give no look.
std::optional<Look> lookOf(int style) {
    switch (style) {
    case KYButtonStyleLargeFilled:
        return Look{16, KYPalette::kWhite, KYPalette::kWhite};
    case KYButtonStyleLargeOutlined:
        return Look{16, KYButton::kColor, KYButton::kPressedColor};
    case KYButtonStyleMediumFilled:
        return Look{14, KYPalette::kWhite, KYPalette::kWhite};
    case KYButtonStyleMediumOutlined:
        return Look{14, KYButton::kColor, KYButton::kPressedColor};
    case KYButtonStyleSmallFilled:
        return Look{12, KYPalette::kWhite, KYPalette::kWhite};
    case KYButtonStyleSmallOutlined:
        return Look{12, KYButton::kColor, KYButton::kPressedColor};
    default:
        return std::nullopt;
    }
}

} // namespace

KYButton::KYButton(const QRectF& frame) {
    setFrame(frame);
    initDefaultStyle();
}

void KYButton::initDefaultStyle() {
    setCornerRadius(kCornerRadius);
    setBorderWidth(kBorderWidth);
    setClipsToBounds(true);
    setButtonStyle(KYButtonStyleLargeFilled);
}

void KYButton::setButtonStyle(int style) {
    buttonStyle_ = style;
    if (const std::optional<Look> look = lookOf(style)) {
        titleLabel()->setFont(Font::system(look->fontSize));
        setTitleColor(colorWithHex(look->title), ControlState::Normal);
        setTitleColor(colorWithHex(look->pressedTitle), ControlState::Highlighted);
        // A disabled title is white in every known look, set against the disabled fill that
        // setEnabled gives.
        setTitleColor(colorWithHex(KYPalette::kWhite), ControlState::Disabled);
    } else {
        resetTitleColor(ControlState::Normal);
        resetTitleColor(ControlState::Highlighted);
        resetTitleColor(ControlState::Disabled);
    }
    // Reapplies the background and border for the new look. Going from style 1 to style 2, for
    // example, clears the accent fill.
    setEnabled(isEnabled());
}

void KYButton::setEnabled(bool enabled) {
    platform::Button::setEnabled(enabled);
    if (enabled) {
        // The low bit marks filled looks. Style 3 gives 3 & 1 = 1: an accent fill, with a
        // pressed-accent image while highlighted. Style 4 gives 0: a clear background. An unknown
        // style takes a branch by its parity.
        if (buttonStyle_ & 1) {
            setBackgroundColor(colorWithHex(kColor));
            setBackgroundImage(UIImageKYAdditions::createImageWithColor(colorWithHex(kColor)), ControlState::Normal);
            setBackgroundImage(UIImageKYAdditions::createImageWithColor(colorWithHex(kPressedColor)),
                               ControlState::Highlighted);
        } else {
            setBackgroundColor(Color::clear());
            setBackgroundImage(Image(), ControlState::Normal);
            setBackgroundImage(Image(), ControlState::Highlighted);
        }
        setBorderColor(colorWithHex(kColor));
    } else {
        // Disabled buttons of either look get the same disabled fill and border.
        setBackgroundColor(colorWithHex(kDisabledColor));
        setBackgroundImage(Image(), ControlState::Normal);
        setBackgroundImage(Image(), ControlState::Highlighted);
        setBorderColor(colorWithHex(kDisabledColor));
    }
}

void KYButton::setHighlighted(bool highlighted) {
    platform::Button::setHighlighted(highlighted);
    if (highlighted) {
        setBorderColor(colorWithHex(kPressedColor));
    } else {
        // On release the border goes back to the colour setEnabled gave the current state.
        setBorderColor(colorWithHex(isEnabled() ? kColor : kDisabledColor));
    }
}
