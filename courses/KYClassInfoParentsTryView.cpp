/*
 * Builds the strip of learners who took a class. configUI creates the rule, icon, title and grey
 * band once. setModel drops the previous avatars, adds one placeholder avatar per learner (capped
 * so each tag fits in an int) and sets the frame's height at once. layoutSubviews places every
 * part from the current bounds. loadShownAvatars runs from both setModel and layoutSubviews, so an
 * avatar fetches its picture only once the strip is wide enough to show it.
 */
#include "courses/KYClassInfoParentsTryView.h"

#include "courses/KYClassInfoModel.h"
#include "courses/KYClassPageLook.h"
#include "courses/KYClassPageViews.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using namespace KYClassPageViews;
namespace Look = KYClassPageLook::ParentsTry;

KYClassInfoParentsTryView::KYClassInfoParentsTryView(const QRectF& frame) : View(frame) {
    configUI();
}

KYClassInfoParentsTryView::~KYClassInfoParentsTryView() = default;

void KYClassInfoParentsTryView::configUI() {
    // Clipping hides avatars past the right edge, and the upper parts when the frame shrinks to
    // the band's height.
    setClipsToBounds(true);
    underLine_ = rule(QRectF(), KYClassPageLook::kRule);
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
    // A null model shows a count of 0 and, below, no avatars.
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
    for (size_t i = 0; i < avatarCount_; ++i) {
        auto avatar = View::create<ImageView>(placeholder);
        avatar->setTag(Look::kAvatarTag + int(i));
        avatar->setCornerRadius(Look::kAvatarSize / 2);
        avatar->setClipsToBounds(true);
        addSubview(avatar);
        avatars_.push_back(avatar);
    }
    loadShownAvatars();
    // The frame's height is set here rather than in layout: kBandHeight with no learners,
    // otherwise kHeight.
    underLine_->setHidden(avatarCount_ == 0);
    QRectF frame = this->frame();
    frame.setHeight(avatarCount_ == 0 ? Look::kBandHeight : Look::kHeight);
    setFrame(frame);
    setNeedsLayout();
}

void KYClassInfoParentsTryView::loadShownAvatars() {
    // Avatars past the strip's right edge are clipped: none is loaded until
    // the strip grows to show it.
    const auto& learners = model_ ? model_->learners() : std::vector<QUrl>();
    const double shownWidth = bounds().width();
    // The loop is bounded by both lists, so an avatar without a matching learner URL is skipped.
    for (size_t i = 0; i < avatars_.size() && i < learners.size(); ++i) {
        const auto& avatar = avatars_[i];
        // An avatar loads only if its left edge falls inside the shown width and its URL differs,
        // so repeated layout passes do not reload it.
        if (Look::kInset + Look::kAvatarStep * double(i) < shownWidth && avatar->imageURL() != learners[i]) {
            avatar->setImageURL(learners[i], Image::named(QString::fromLatin1(Look::kAvatarPlaceholder)));
        }
    }
}

void KYClassInfoParentsTryView::layoutSubviews() {
    View::layoutSubviews();
    loadShownAvatars();
    // The rule starts at kInset and runs to the right edge.
    underLine_->setFrame(QRectF(Look::kInset, 0, bounds().width() - Look::kInset, KYClassPageLook::kRuleWidth));
    const QSizeF size = icon_->image().size();
    const double h = bounds().height();
    // The icon's width stands in for its height in the centring.
    const double iconTop = (h - Look::kBandHeight - (size.width() + Look::kAvatarGap + Look::kAvatarSize)) / 2;
    icon_->setFrame(QRectF(QPointF(Look::kInset, iconTop), size));
    const double titleWidth = textWidth(titleLabel_->text(), Look::kTitleFontSize);
    // The title sits right of the icon, its single text line ending level with the icon's bottom.
    titleLabel_->setFrame(QRectF(icon_->frame().right() + Look::kTitleGap,
                                 icon_->frame().bottom() - Look::kTitleFontSize, titleWidth, Look::kTitleFontSize));
    const double avatarTop = icon_->frame().bottom() + Look::kAvatarGap;
    // Avatars form one row, kAvatarStep apart, kAvatarGap below the icon. These are the same
    // positions loadShownAvatars tests.
    for (size_t i = 0; i < avatars_.size(); ++i) {
        avatars_[i]->setFrame(
            QRectF(Look::kInset + Look::kAvatarStep * double(i), avatarTop, Look::kAvatarSize, Look::kAvatarSize));
    }
    // The grey band is pinned to the bottom, whatever the height.
    underView_->setFrame(QRectF(0, h - Look::kBandHeight, bounds().width(), Look::kBandHeight));
}
