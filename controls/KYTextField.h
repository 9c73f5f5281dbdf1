#pragma once

#include "kit/KYPalette.h"
#include "platform/toolkit/core/Geometry.h"
#include "platform/toolkit/text/TextField.h"

#include <QRectF>

// A pill-shaped text field: the ends are always round, the text starts
// inside the left curve and the placeholder is in the app's grey.
class KYTextField : public platform::TextField {
public:
    static constexpr int kDefaultStyle = 1;
    static constexpr quint32 kTextColor = KYPalette::kBodyText;
    static constexpr double kFontSize = 14;
    static constexpr quint32 kBorderColor = KYPalette::kSecondaryText;
    static constexpr double kBorderWidth = 0.5;
    static constexpr quint32 kPlaceholderColor = KYPalette::kSecondaryText;
    static constexpr platform::EdgeInsets kDefaultInsets{0, 15, 0, 0};

    explicit KYTextField(const QRectF& frame = QRectF());

    int textFieldStyle() const { return textFieldStyle_; }
    // Style 1 sets the text colour and font; other values change nothing else.
    void setTextFieldStyle(int style);
    // Where text sits within the bounds.
    const platform::EdgeInsets& insets() const { return insets_; }
    void setInsets(const platform::EdgeInsets& insets);

    void setPlaceholder(const QString& placeholder) override;
    QRectF textRectForBounds(const QRectF& bounds) const override;
    QRectF editingRectForBounds(const QRectF& bounds) const override;

protected:
    void sizeDidChange(const QSizeF& oldSize) override;

private:
    void initDefaultStyle();
    QRectF inset(const QRectF& bounds) const;

    int textFieldStyle_ = 0;
    platform::EdgeInsets insets_;
};
