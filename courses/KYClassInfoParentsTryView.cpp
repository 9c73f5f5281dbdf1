#include "courses/KYClassInfoParentsTryView.h"

#include "courses/KYClassInfoModel.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"

#include "platform/ui/controls/ImageView.h"
#include "platform/ui/core/Image.h"
#include "platform/ui/text/Label.h"

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::ParentsTry;

KYClassInfoParentsTryView::KYClassInfoParentsTryView(const QRectF& frame) : View(frame) {
    configUI();
}

KYClassInfoParentsTryView::~KYClassInfoParentsTryView() = default;

void KYClassInfoParentsTryView::configUI() {
    setClipsToBounds(true);
    underLine_ = rule(QRectF(Look::kInset, 0, screenWidth() - Look::kInset, KYClassPageLook::kRuleWidth),
                      KYClassPageLook::kRule);
    icon_ = picture(Look::kIcon);
    titleLabel_ = label(Look::kTitleFontSize, KYClassPageLook::kSecondaryText);
    underView_ = View::create();
    underView_->setBackgroundColor(hex(KYClassPageLook::kBand));
    addSubview(underLine_);
    addSubview(icon_);
    addSubview(titleLabel_);
    addSubview(underView_);
    setBackgroundColor(hex(KYClassPageLook::kWhite));
}

void KYClassInfoParentsTryView::setModel(const std::shared_ptr<KYClassInfoModel>& model) {
    model_ = model;
    titleLabel_->setText(kTitleFormat.arg(model_ ? model_->learnCount() : 0));
    // The avatars of an earlier call go first, so one shows per learner.
    for (const auto& old : avatars_) {
        old->removeFromSuperview();
    }
    avatars_.clear();
    const auto& learners = model_ ? model_->learners() : std::vector<QUrl>();
    // Tags are ints: past that many the avatars are off the strip anyway.
    avatarCount_ = std::min<size_t>(learners.size(), size_t(INT_MAX - Look::kAvatarTag));
    const Image placeholder = Image::named(QString::fromLatin1(Look::kAvatarPlaceholder));
    const double shownWidth = screenWidth();
    for (size_t i = 0; i < avatarCount_; ++i) {
        auto avatar = View::create<ImageView>(placeholder);
        avatar->setTag(Look::kAvatarTag + int(i));
        avatar->setCornerRadius(Look::kAvatarSize / 2);
        avatar->setClipsToBounds(true);
        // Avatars past the strip's right edge are clipped: none is loaded.
        if (Look::kInset + Look::kAvatarStep * double(i) < shownWidth) {
            avatar->setImageURL(learners[i], placeholder);
        }
        addSubview(avatar);
        avatars_.push_back(avatar);
    }
    underLine_->setHidden(avatarCount_ == 0);
    QRectF frame = this->frame();
    frame.setHeight(avatarCount_ == 0 ? Look::kBandHeight : Look::kHeight);
    setFrame(frame);
    setNeedsLayout();
}

void KYClassInfoParentsTryView::layoutSubviews() {
    View::layoutSubviews();
    const QSizeF size = icon_->image().size();
    const double h = bounds().height();
    // The icon's width stands in for its height in the centring.
    const double iconTop = (h - Look::kBandHeight - (size.width() + Look::kAvatarGap + Look::kAvatarSize)) / 2;
    icon_->setFrame(QRectF(QPointF(Look::kInset, iconTop), size));
    const double titleWidth = textWidth(titleLabel_->text(), Look::kTitleFontSize);
    titleLabel_->setFrame(QRectF(icon_->frame().right() + Look::kTitleGap, icon_->frame().bottom() - Look::kTitleFontSize,
                                 titleWidth, Look::kTitleFontSize));
    const double avatarTop = icon_->frame().bottom() + Look::kAvatarGap;
    for (size_t i = 0; i < avatars_.size(); ++i) {
        avatars_[i]->setFrame(QRectF(Look::kInset + Look::kAvatarStep * double(i), avatarTop, Look::kAvatarSize,
                                     Look::kAvatarSize));
    }
    underView_->setFrame(QRectF(0, h - Look::kBandHeight, screenWidth(), Look::kBandHeight));
}
