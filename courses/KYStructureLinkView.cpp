/*
 * Builds a link row as one custom button that holds the link icon and the wrapped title, and
 * reports taps to a weakly held delegate. setModel styles the title and sizes the view through
 * sizeThatFits, which measures with heightOfText, so the row's height and its measured height
 * agree. layoutSubviews keeps the button filling the view.
 */
#include "courses/KYStructureLinkView.h"

#include "courses/KYStructureLook.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Label.h"

using namespace KYStructureLook;

namespace {

// The button's image and heightOfText's width deduction both come from this one named image, so
// they stay in step.
platform::Image linkIcon() {
    return platform::Image::named(QString::fromLatin1(kLinkIcon));
}

} // namespace

KYStructureLinkView::KYStructureLinkView(const QRectF& frame) : View(frame) {
    setBackgroundColor(platform::Color::clear());
    setOpaque(false);
    linkButton_ = View::create<platform::Button>(platform::ButtonType::Custom);
    linkButton_->setImage(linkIcon());
    linkButton_->setAdjustsImageWhenHighlighted(false);
    platform::EdgeInsets imageInsets;
    imageInsets.top = kLinkIconTopInset;
    linkButton_->setImageEdgeInsets(imageInsets);
    platform::EdgeInsets titleInsets;
    titleInsets.left = kLinkTitleLeftInset;
    linkButton_->setTitleEdgeInsets(titleInsets);
    linkButton_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Left);
    linkButton_->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    linkButton_->titleLabel()->setNumberOfLines(0);
    linkButton_->titleLabel()->setLineBreakMode(platform::LineBreakMode::WordWrap);
    linkButton_->titleLabel()->setFont(platform::Font::system(kLinkFontSize));
    // The lambda captures this, and click() reports only while the delegate is still alive.
    linkButton_->addTarget(owner(), platform::ControlEvent::TouchUpInside, [this](platform::Control&) { click(); });
    addSubview(linkButton_);
}

KYStructureLinkView::~KYStructureLinkView() = default;

double KYStructureLinkView::heightOfText(const QString& text, double width) {
    // The text wraps in the width left after the icon and the title inset: a 300-wide row with an
    // icon 14 wide leaves 300 - 14 - 5 = 281.
    const double textWidth = width - linkIcon().size().width() - kLinkTitleLeftInset;
    return NSStringKYAdditions::heightWithFont(text, platform::Font::system(kLinkFontSize), textWidth,
                                               kLinkLineSpacing);
}

void KYStructureLinkView::setModel(std::shared_ptr<KYStructureTextModel> model) {
    model_ = std::move(model);
    const QString text = model_ ? model_->content() : QString();
    linkButton_->setAttributedTitle(
        platform::AttributedString(text, platform::TextAttributes{
                                             .font = platform::Font::system(kLinkFontSize),
                                             .foregroundColor = UIColorKYAdditions::colorWithHex(kLinkColor),
                                             .paragraph = platform::ParagraphStyle{.lineSpacing = kLinkLineSpacing},
                                         }));
    // Keeps the origin and width, takes the text's height at that width, then stretches the button
    // over the result.
    const QRectF old = frame();
    setFrame(QRectF(old.topLeft(), sizeThatFits(old.size())));
    linkButton_->setFrame(bounds());
}

QSizeF KYStructureLinkView::sizeThatFits(const QSizeF& size) const {
    // A view without a model measures an empty text, which matches what setModel shows for it.
    return QSizeF(size.width(), heightOfText(model_ ? model_->content() : QString(), size.width()));
}

void KYStructureLinkView::layoutSubviews() {
    View::layoutSubviews();
    linkButton_->setFrame(bounds());
}

void KYStructureLinkView::click() {
    if (auto delegate = delegate_.lock()) {
        delegate->KYStructureLinkView(*this, model_);
    }
}
