#pragma once

#include "courses/KYStructureTextModel.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <memory>

namespace platform {
class Button;
}

class KYStructureLinkView;

// Hears a tap on a link.
class KYStructureLinkViewDelegate {
public:
    virtual ~KYStructureLinkViewDelegate() = default;
    virtual void KYStructureLinkView(::KYStructureLinkView& view,
                                     const std::shared_ptr<KYStructureTextModel>& linkDidClick) = 0;
};

// A text with a link: the link icon, then the text in the accent colour,
// all one button as tall as the text.
class KYStructureLinkView : public platform::View {
public:
    explicit KYStructureLinkView(const QRectF& frame = QRectF());
    ~KYStructureLinkView() override;

    const std::shared_ptr<platform::Button>& linkButton() const { return linkButton_; }
    std::shared_ptr<KYStructureLinkViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYStructureLinkViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<KYStructureTextModel>& model() const { return model_; }
    // Fills the button and makes the view as tall as the text.
    void setModel(std::shared_ptr<KYStructureTextModel> model);

    // The height of a link's text in a row of that width, as setModel sizes it.
    static double heightOfText(const QString& text, double width);

    // View: as tall as the text at a width.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

private:
    void click();

    std::shared_ptr<platform::Button> linkButton_;
    std::weak_ptr<KYStructureLinkViewDelegate> delegate_;
    std::shared_ptr<KYStructureTextModel> model_;
};
