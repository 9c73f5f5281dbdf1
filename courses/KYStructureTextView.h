#pragma once

#include "courses/KYStructureTextModel.h"

#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/text/Font.h"

#include <memory>
#include <optional>

namespace platform {
class Label;
}

// A paragraph of plain text as tall as its lines, wrapped at the view's
// width with extra space between lines.
class KYStructureTextView : public platform::View {
public:
    explicit KYStructureTextView(const QRectF& frame = QRectF());
    ~KYStructureTextView() override;

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<KYStructureTextModel>& model() const { return model_; }
    // Fills the label and makes the view as tall as the text.
    void setModel(std::shared_ptr<KYStructureTextModel> model);

    // Unset: the content's defaults. Take effect at the next setModel.
    const std::optional<platform::Color>& textColor() const { return textColor_; }
    void setTextColor(std::optional<platform::Color> color) { textColor_ = std::move(color); }
    const std::optional<platform::Font>& textFont() const { return textFont_; }
    void setTextFont(std::optional<platform::Font> font) { textFont_ = std::move(font); }

    // The height of a paragraph in a width, as setModel sizes it.
    static double heightOfText(const QString& text, const platform::Font& font, double width);
    static platform::Font defaultFont();

    // View: as tall as the text at a width.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<KYStructureTextModel> model_;
    std::optional<platform::Color> textColor_;
    std::optional<platform::Font> textFont_;
};
