/*
 * Shows a plain paragraph in one wrapping label. setModel applies the chosen or default font and
 * colour to the label, sets the text with the shared line spacing, then sizes the view.
 * sizeThatFits measures with the label's current font, so the two agree.
 */
#include "courses/KYStructureTextView.h"

#include "courses/KYStructureLook.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Label.h"

using namespace KYStructureLook;

KYStructureTextView::KYStructureTextView(const QRectF& frame) : View(frame) {
    setBackgroundColor(platform::Color::clear());
    setOpaque(false);
    titleLabel_ = View::create<platform::Label>();
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(platform::LineBreakMode::WordWrap);
    addSubview(titleLabel_);
}

KYStructureTextView::~KYStructureTextView() = default;

platform::Font KYStructureTextView::defaultFont() {
    return platform::Font::system(kTextFontSize);
}

double KYStructureTextView::heightOfText(const QString& text, const platform::Font& font, double width) {
    // This is the same line spacing as setModel's paragraph style, so the measured height matches
    // the lines shown.
    return NSStringKYAdditions::heightWithFont(text, font, width, kTextLineSpacing);
}

void KYStructureTextView::setModel(std::shared_ptr<KYStructureTextModel> model) {
    model_ = std::move(model);
    const QString text = model_ ? model_->content() : QString();
    const platform::Font font = textFont_.value_or(defaultFont());
    const platform::Color color = textColor_.value_or(UIColorKYAdditions::colorWithHex(kTextColor));
    // The font must reach the label before sizeThatFits below, which measures with
    // titleLabel_->font().
    titleLabel_->setFont(font);
    titleLabel_->setTextColor(color);
    titleLabel_->setAttributedText(platform::AttributedString(
        text, platform::TextAttributes{.paragraph = platform::ParagraphStyle{.lineSpacing = kTextLineSpacing}}));
    const QRectF old = frame();
    setFrame(QRectF(old.topLeft(), sizeThatFits(old.size())));
    titleLabel_->setFrame(bounds());
}

QSizeF KYStructureTextView::sizeThatFits(const QSizeF& size) const {
    const QString text = model_ ? model_->content() : QString();
    // Measures with the label's font, so before any setModel it uses whatever font the label
    // starts with.
    return QSizeF(size.width(), heightOfText(text, titleLabel_->font(), size.width()));
}

void KYStructureTextView::layoutSubviews() {
    View::layoutSubviews();
    titleLabel_->setFrame(bounds());
}
