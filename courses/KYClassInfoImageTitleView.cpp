/*
 * Builds and lays out the title block of an image-and-text class. The constructor creates each
 * part once and adds it. setModel fills the title and minutes texts, builds the two-size counter
 * only when the class has a nonzero suite id, shows or hides the icon, counter and catalogue
 * button to match, and asks for layout. layoutSubviews then places every part from measured text
 * widths, so it relies on setModel having set the texts; with no model the title row is laid out
 * as outside a series.
 */
#include "courses/KYClassInfoImageTitleView.h"

#include "courses/KYClassInfoModel.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

#include <algorithm>

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::Page;

namespace {
// The counter and title sizes are used both to draw the text and to measure it in layoutSubviews,
// so changing one here keeps the drawn and measured widths in step.
constexpr double kCounterFontSize = 15;
constexpr double kCurrentFontSize = 25;
constexpr double kTitleFontSize = 16;
constexpr double kTimeFontSize = 12;
constexpr double kRowTop = 10;
constexpr double kCounterTop = 5;
constexpr double kGap = 5;
} // namespace

KYClassInfoImageTitleView::KYClassInfoImageTitleView(const QRectF& frame) : View(frame) {
    setBackgroundColor(Color::clear());
    setOpaque(false);
    icon_ = picture(Look::kCatalogueImage);
    currentClassLabel_ = label(kCounterFontSize, KYClassPageLook::kAccent);
    sectionButton_ = View::create<Button>();
    titleLabel_ = label(kTitleFontSize, KYClassPageLook::kBodyText);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncatingTail);
    accompanyLabel_ = label(kTimeFontSize, KYClassPageLook::kSecondaryText);
    accompanyLabel_->setTextAlignment(TextAlignment::Center);
    line_ = rule(QRectF(), KYClassPageLook::kRule);
    // The section button is added after the icon and counter, so it sits above them and takes the
    // taps over that area.
    for (const auto& part : std::initializer_list<std::shared_ptr<View>>{icon_, currentClassLabel_, sectionButton_,
                                                                         titleLabel_, accompanyLabel_, line_}) {
        addSubview(part);
    }
}

KYClassInfoImageTitleView::~KYClassInfoImageTitleView() = default;

void KYClassInfoImageTitleView::setModel(const std::shared_ptr<KYClassInfoModel>& model) {
    model_ = model;
    titleLabel_->setText(model_ ? model_->title() : QString());
    accompanyLabel_->setText(model_ ? model_->accompanyTime() : QString());
    // A suite id of 0 means no series: the icon, counter and catalogue button are hidden, and the
    // counter text is left as it was.
    const bool inSeries = model_ && model_->suiteID() != 0;
    if (inSeries) {
        // Example: current class 3 of 12 gives "3" at 25 points followed by " / 12" at 15 points,
        // both in the accent colour.
        const QString current = QString::number(model_->currentClass());
        const Color accent = hex(KYClassPageLook::kAccent);
        AttributedString counter(current,
                                 TextAttributes{.font = Font::system(kCurrentFontSize), .foregroundColor = accent});
        counter.append(QStringLiteral(" / %1").arg(model_->classCount()),
                       TextAttributes{.font = Font::system(kCounterFontSize), .foregroundColor = accent});
        currentClassLabel_->setAttributedText(counter);
    }
    for (const auto& part : std::initializer_list<std::shared_ptr<View>>{icon_, currentClassLabel_, sectionButton_}) {
        part->setHidden(!inSeries);
    }
    setNeedsLayout();
}

void KYClassInfoImageTitleView::layoutSubviews() {
    View::layoutSubviews();
    const double w = bounds().width();
    // The usable width, leaving 10 points on each side.
    const double room = w - 20;
    const double tw = textWidth(titleLabel_->text(), kTitleFontSize);
    if (!model_ || model_->suiteID() == 0) {
        const double t = std::min(room, tw);
        titleLabel_->setFrame(QRectF((w - t) / 2, kRowTop, t, 15));
    } else {
        // The icon keeps its picture's own size.
        const QSizeF iconSize = icon_->image().size();
        // The counter as drawn: the current number in its larger font.
        const double kw = textWidth(QString::number(model_->currentClass()), kCurrentFontSize)
                          + textWidth(QStringLiteral(" / %1").arg(model_->classCount()), kCounterFontSize);
        // A gap between the counter and the title, as between icon and counter.
        const double s = std::min(room, iconSize.width() + kGap + kw + kGap + tw);
        // Example: width 375 (room 355), icon 20 wide, counter 40, title 100 gives s =
        // 20+5+40+5+100 = 170 and x0 = 102.5; the icon starts at 102.5, the counter at 127.5, the
        // title at 172.5 with width 100.
        const double x0 = (w - s) / 2;
        icon_->setFrame(QRectF(QPointF(x0, kRowTop), iconSize));
        currentClassLabel_->setFrame(QRectF(icon_->frame().right() + kGap, kCounterTop, kw, 20));
        // The tap area starts 10 points left of the icon and covers the icon, the gap and the
        // counter, but not the title.
        sectionButton_->setFrame(QRectF(x0 - 10, kCounterTop, iconSize.width() + kGap + kw + 10, 25));
        // When s was clamped to room, the title gets whatever width remains, never below 0, and
        // truncates at its tail.
        titleLabel_->setFrame(QRectF(currentClassLabel_->frame().right() + kGap, kRowTop,
                                     std::max(0.0, s - iconSize.width() - 2 * kGap - kw), 15));
    }
    // The minutes are centred by their own measured width, 10 points under the title; the rule
    // comes 25 points below them, inset 10 on each side.
    const double aw = textWidth(accompanyLabel_->text(), kTimeFontSize);
    accompanyLabel_->setFrame(QRectF((w - aw) / 2, titleLabel_->frame().bottom() + 10, aw, 13));
    line_->setFrame(QRectF(10, accompanyLabel_->frame().bottom() + 25, w - 20, KYClassPageLook::kRuleWidth));
}
