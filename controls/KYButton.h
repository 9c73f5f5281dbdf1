#pragma once

#include "kit/KYPalette.h"
#include "platform/toolkit/controls/Button.h"

#include <QRectF>

// The looks of KYButton. Odd looks are filled, even ones outlined.
enum KYButtonStyle : int {
    KYButtonStyleLargeFilled = 1,
    KYButtonStyleLargeOutlined = 2,
    KYButtonStyleMediumFilled = 3,
    KYButtonStyleMediumOutlined = 4,
    KYButtonStyleSmallFilled = 5,
    KYButtonStyleSmallOutlined = 6,
};

// A button in one of the app's fixed looks, restyling itself when enabled,
// disabled or pressed.
class KYButton : public platform::Button {
public:
    static constexpr quint32 kColor = KYPalette::kAccent;
    static constexpr quint32 kPressedColor = KYPalette::kAccentPressed;
    static constexpr quint32 kDisabledColor = KYPalette::kRule;
    static constexpr double kCornerRadius = 2;
    static constexpr double kBorderWidth = 1;

    explicit KYButton(const QRectF& frame = QRectF());

    int buttonStyle() const { return buttonStyle_; }
    // Sets the title font and colours of the look (none for an unknown
    // look) and reapplies the background and border of the current state.
    void setButtonStyle(int style);

    void setEnabled(bool enabled) override;
    void setHighlighted(bool highlighted) override;

private:
    void initDefaultStyle();

    int buttonStyle_ = 0;
};
