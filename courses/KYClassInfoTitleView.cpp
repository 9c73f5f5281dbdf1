/*
 * Builds a video class's title block once, in the constructor. setModel shows the series part
 * (icon, numbers and section button) only when the model has a nonzero suiteID. It then sizes the
 * numbers to their text, stretches the section button over them and computes viewHeight.
 * layoutSubviews pins share and collect to the right edge and gives the title and time the width
 * left over. setModel and layoutSubviews both go through titleTop, so the height and the label
 * positions agree.
 */
#include "courses/KYClassInfoTitleView.h"

#include "courses/KYClassInfoModel.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::Page;

namespace {
constexpr double kIconX = 10;
constexpr double kIconY = 28;
constexpr double kNumeratorY = 23;
constexpr double kNumeratorFontSize = 25;
constexpr double kDenominatorFontSize = 15;
constexpr double kTitleFontSize = 15;
constexpr double kTimeFontSize = 13;
constexpr double kButtonTop = 10;
constexpr double kCollectWidth = 45;
constexpr double kCollectGap = 18;
} // namespace

KYClassInfoTitleView::KYClassInfoTitleView(const QRectF& frame) : View(frame) {
    setBackgroundColor(hex(KYClassPageLook::kWhite));
    icon_ = picture(Look::kCatalogueImage, QPointF(kIconX, kIconY));
    // The width of 10 is provisional; setModel resizes it to the number's text.
    numeratorLabel_ =
        label(kNumeratorFontSize, KYClassPageLook::kAccent, QRectF(icon_->frame().right() + 5, kNumeratorY, 10, 20));
    // The denominator starts 14 points above the icon's bottom, so its 15-point line ends one
    // point below it.
    denominator_ = label(kDenominatorFontSize, KYClassPageLook::kAccent,
                         QRectF(numeratorLabel_->frame().right(), icon_->frame().bottom() - 14, 20, 15));
    sectionButton_ = View::create<Button>();
    titleLabel_ = label(kTitleFontSize, KYClassPageLook::kBodyText);
    timeLabel_ = label(kTimeFontSize, KYClassPageLook::kSecondaryText);

    shareButton_ = pictureAboveTitleButton(Look::kShareImage, kShareTitle);
    collectionButton_ = pictureAboveTitleButton(Look::kCollectImage, kCollectTitle);
    // The Selected state carries the collected picture and title, so setSelected in setModel
    // switches both together.
    collectionButton_->setImage(Image::named(QString::fromLatin1(Look::kCollectedImage)), ControlState::Selected);
    collectionButton_->setTitle(kCollectedTitle, ControlState::Selected);

    for (const auto& part :
         std::initializer_list<std::shared_ptr<View>>{icon_, numeratorLabel_, denominator_, sectionButton_, titleLabel_,
                                                      timeLabel_, collectionButton_, shareButton_}) {
        addSubview(part);
    }
}

KYClassInfoTitleView::~KYClassInfoTitleView() = default;

void KYClassInfoTitleView::setModel(const std::shared_ptr<KYClassInfoModel>& model) {
    model_ = model;
    // A null model counts as not in a series.
    const bool inSeries = model_ && model_->suiteID() != 0;
    for (const auto& part :
         std::initializer_list<std::shared_ptr<View>>{icon_, numeratorLabel_, denominator_, sectionButton_}) {
        part->setHidden(!inSeries);
    }
    if (inSeries) {
        numeratorLabel_->setText(QString::number(model_->currentClass()));
        denominator_->setText(QStringLiteral(" / %1").arg(model_->classCount()));
        QRectF numerator = numeratorLabel_->frame();
        // For example, "3" takes its measured width, and " / 12" moves to start where "3" ends.
        numerator.setWidth(KYClassPageViews::textWidth(numeratorLabel_->text(), kNumeratorFontSize));
        numeratorLabel_->setFrame(numerator);
        QRectF denominatorFrame = denominator_->frame();
        denominatorFrame.moveLeft(numerator.right());
        denominatorFrame.setWidth(KYClassPageViews::textWidth(denominator_->text(), kDenominatorFontSize));
        denominator_->setFrame(denominatorFrame);
        // The section button spans from x 0 to 10 points past the denominator's end and is 5
        // points taller than the numerator, so a tap on the numbers lands on it.
        sectionButton_->setFrame(QRectF(0, numerator.top(), denominatorFrame.right() + 10, numerator.height() + 5));
    }
    titleLabel_->setText(model_ ? model_->title() : QString());
    timeLabel_->setText(model_ ? model_->accompanyTime() : QString());
    // A null model leaves the button unselected.
    collectionButton_->setSelected(model_ && model_->isCollection());
    // The texts' lines sit at fixed heights: only their width follows the view's.
    viewHeight_ = titleTop() + 15 + 10 + 13 + 20;
    setNeedsLayout();
}

double KYClassInfoTitleView::titleTop() const {
    // In a series the title sits 10 points below the catalogue icon; otherwise it sits at a fixed
    // 22.
    return model_ && model_->suiteID() != 0 ? icon_->frame().bottom() + 10 : 22;
}

void KYClassInfoTitleView::layoutSubviews() {
    View::layoutSubviews();
    const double w = bounds().width();
    const QSizeF share = pictureSize(Look::kShareImage);
    // Share sits 10 points from the right edge. Its height holds the picture, the gap and one text
    // line.
    shareButton_->setFrame(QRectF(w - 10 - share.width(), kButtonTop, share.width(),
                                  share.height() + Look::kButtonTextGap + Look::kShareFontSize));
    const QSizeF collect = pictureSize(Look::kCollectImage);
    // Collect has a fixed width of 45 and sits 18 points left of share, sized like share from its
    // own picture.
    collectionButton_->setFrame(QRectF(shareButton_->frame().left() - kCollectWidth - kCollectGap, kButtonTop,
                                       kCollectWidth, collect.height() + Look::kButtonTextGap + Look::kShareFontSize));
    // The texts start at x 10 and end 10 points before the collect button.
    const double textWidth = collectionButton_->frame().left() - 20;
    titleLabel_->setFrame(QRectF(10, titleTop(), textWidth, 15));
    timeLabel_->setFrame(QRectF(10, titleLabel_->frame().bottom() + 10, textWidth, 13));
}
