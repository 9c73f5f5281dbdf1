/*
 * Declares the confirmation view shown after a link request is sent: an icon above a fixed text
 * label, with its layout, font, color and text exposed as public constants. The two subviews are
 * held as shared pointers and reached through read-only accessors.
 */
#pragma once

#include "kit/KYPalette.h"
#include "platform/toolkit/core/View.h"

#include <memory>

namespace platform {
class ImageView;
class Label;
} // namespace platform

// The confirmation after a link request was sent.
class KYAccountRelateResultView : public platform::View {
public:
    static constexpr double kIconTop = 145;
    static constexpr double kLabelGap = 30;
    static constexpr double kLabelWidth = 265;
    static constexpr double kLabelHeight = 40;
    static constexpr double kFontSize = 15;
    // The color comes from the shared palette, so it follows any change to KYPalette::kBodyText.
    static constexpr quint32 kTextColor = KYPalette::kBodyText;
    static inline const QString kText = QStringLiteral("已发送关联请求，待对方确认后即可关联成功");

    explicit KYAccountRelateResultView(const QRectF& frame);
    ~KYAccountRelateResultView() override;

    // Callers get the same subview objects the view lays out, not copies.
    const std::shared_ptr<platform::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<platform::Label>& label() const { return label_; }

    // View:
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ImageView> iconView_;
    std::shared_ptr<platform::Label> label_;
};
