/*
 * Draws one grid square whose optional views (mask, select button, video strip) are made by their
 * getters on first use and added by setModel only in multi-select. A tap on the cell and the
 * select button both report to the weak select delegate with the current model's index. The select
 * button asks the delegate before it selects anything. prepareForReuse takes the optional views
 * off again, so each setModel starts from the bare photo.
 */
#include "media/KYPhotoPickerCollectionCell.h"

#include "media/KYPhotoPickerLook.h"

#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

namespace Look = KYPhotoPickerLook;
using platform::Image;

KYPhotoPickerCollectionCell::KYPhotoPickerCollectionCell(const QRectF& frame)
    : CollectionViewCell(frame, kReuseIdentifier) {
    contentView()->addSubview(photoImageView());
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    // The index is read when the tap fires, not when the cell is made, so a reused cell reports
    // its current model. Only a fully recognized tap counts.
    tap->addTarget(owner(), [this](platform::GestureRecognizer& recognizer) {
        if (recognizer.state() != platform::GestureRecognizer::Recognized) {
            return;
        }
        if (auto delegate = selectDelegate_.lock()) {
            delegate->KYPhotoPickerCollectionCellWasTapped(*this, model_.index);
        }
    });
    addGestureRecognizer(tap);
}

KYPhotoPickerCollectionCell::~KYPhotoPickerCollectionCell() = default;

QString KYPhotoPickerCollectionCell::durationText(quint64 seconds) {
    // Seconds are padded to two digits and minutes are not: 65 gives "1:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

const std::shared_ptr<platform::ImageView>& KYPhotoPickerCollectionCell::photoImageView() {
    if (!photoImageView_) {
        photoImageView_ = platform::View::create<platform::ImageView>();
        photoImageView_->setContentMode(platform::ContentMode::ScaleAspectFill);
        photoImageView_->setClipsToBounds(true);
    }
    return photoImageView_;
}

const std::shared_ptr<platform::View>& KYPhotoPickerCollectionCell::maskView() {
    if (!maskView_) {
        maskView_ = platform::View::create();
        maskView_->setBackgroundColor(platform::Color::black().withAlpha(Look::kCellMaskAlpha));
        maskView_->setUserInteractionEnabled(false);
    }
    return maskView_;
}

const std::shared_ptr<platform::Button>& KYPhotoPickerCollectionCell::selectButton() {
    if (!selectButton_) {
        selectButton_ = platform::View::create<platform::Button>(platform::ButtonType::Custom);
        selectButton_->setImage(Image::named(Look::kIconUnselect), platform::ControlState::Normal);
        selectButton_->setImage(Image::named(Look::kIconSelected), platform::ControlState::Selected);
        selectButton_->setAdjustsImageWhenHighlighted(false);
        selectButton_->addTarget(owner(), platform::ControlEvent::TouchUpInside,
                                 [this](platform::Control&) { selectImage(); });
    }
    return selectButton_;
}

const std::shared_ptr<platform::View>& KYPhotoPickerCollectionCell::infoView() {
    if (!infoView_) {
        infoView_ = platform::View::create();
        infoView_->setBackgroundColor(platform::Color::black().withAlpha(Look::kCellMaskAlpha));
        infoView_->setUserInteractionEnabled(false);
        // videoIcon_ is made only together with infoView_, which is why layoutSubviews reads it
        // only under the infoView_ check.
        videoIcon_ = platform::View::create<platform::ImageView>(Image::named(Look::kIconVideoSmall));
        infoView_->addSubview(videoIcon_);
        // Calling the getter here makes the label, so videoTimeLabel_ also exists whenever
        // infoView_ does.
        infoView_->addSubview(videoTimeLabel());
    }
    return infoView_;
}

const std::shared_ptr<platform::Label>& KYPhotoPickerCollectionCell::videoTimeLabel() {
    if (!videoTimeLabel_) {
        videoTimeLabel_ = platform::View::create<platform::Label>();
        videoTimeLabel_->setFont(platform::Font::system(Look::kInfoFontSize));
        videoTimeLabel_->setTextColor(UIColorKYAdditions::colorWithHex(Look::kInfoText));
        videoTimeLabel_->setTextAlignment(platform::TextAlignment::Right);
    }
    return videoTimeLabel_;
}

void KYPhotoPickerCollectionCell::layoutSubviews() {
    const double w = bounds().width();
    const double h = bounds().height();
    photoImageView()->setFrame(QRectF(0, 0, w, h));
    // The fields are read directly, not through the getters, so layout never makes a view that
    // setModel did not ask for.
    if (maskView_) {
        maskView_->setFrame(QRectF(0, 0, w, h));
    }
    if (selectButton_) {
        selectButton_->setFrame(
            QRectF(w - Look::kSelectButtonSide, 0, Look::kSelectButtonSide, Look::kSelectButtonSide));
    }
    if (infoView_) {
        infoView_->setFrame(QRectF(0, h - Look::kInfoHeight, w, Look::kInfoHeight));
        const QSizeF icon = videoIcon_->image().size();
        videoIcon_->setFrame(QRectF(5, (Look::kInfoHeight - icon.height()) / 2, icon.width(), icon.height()));
        // The label starts 10 points after the icon and leaves 5 points on the right: with an icon
        // 16 wide and w 100, x0 is 31 and the label is 64 wide.
        const double x0 = 5 + icon.width() + 10;
        videoTimeLabel_->setFrame(QRectF(x0, 0, w - x0 - 5, Look::kInfoHeight));
    }
}

void KYPhotoPickerCollectionCell::setModel(KYPhotoPickerCollectionCellModel model) {
    model_ = std::move(model);
    // In single-select mode no optional view is added, and after prepareForReuse such a cell shows
    // only the photo.
    if (model_.multiSelect) {
        if (!maskView()->superview()) {
            contentView()->addSubview(maskView_);
        }
        if (!selectButton()->superview()) {
            contentView()->addSubview(selectButton_);
        }
        if (model_.isVideo) {
            if (!infoView()->superview()) {
                contentView()->addSubview(infoView_);
            }
            infoView_->setHidden(false);
            videoTimeLabel()->setText(durationText(model_.videoDuration));
        }
        selectButton_->setSelected(model_.imageSelected);
        // The mask is shown exactly when the model is selected.
        maskView_->setHidden(!model_.imageSelected);
    }
    // The image may still be null here; setThumbnail fills it in when the thumbnail arrives.
    photoImageView()->setImage(model_.image);
    setNeedsLayout();
}

void KYPhotoPickerCollectionCell::setThumbnail(const Image& image) {
    // Kept in model_ as well, so a later read of model() matches what is drawn.
    model_.image = image;
    photoImageView()->setImage(image);
}

void KYPhotoPickerCollectionCell::selectImage() {
    auto button = selectButton();
    // Deselecting never asks the delegate; only a new selection can be refused.
    if (button->isSelected()) {
        button->setSelected(false);
        maskView()->setHidden(true);
        if (auto delegate = selectDelegate_.lock()) {
            delegate->KYPhotoPickerCollectionCellDidSelectItemAtIndex(*this, model_.index, false);
        }
        return;
    }
    auto delegate = selectDelegate_.lock();
    // With no live delegate, the selection goes through without being asked.
    if (delegate && !delegate->KYPhotoPickerCollectionCellShouldSelectItemAtIndex(*this, model_.index)) {
        delegate->KYPhotoPickerCollectionCellCouldNotSelectItemAtIndex(*this, model_.index);
        return;
    }
    // The button and mask change before the delegate is told, so the delegate already sees the
    // cell as selected.
    button->setSelected(true);
    maskView()->setHidden(false);
    if (delegate) {
        delegate->KYPhotoPickerCollectionCellDidSelectItemAtIndex(*this, model_.index, true);
    }
}

void KYPhotoPickerCollectionCell::prepareForReuse() {
    // setModel adds the mask and the select button together, so the mask's superview tells for
    // both. Clearing the selected state keeps a stale check off the next model.
    if (maskView_ && maskView_->superview()) {
        selectButton_->setSelected(false);
        maskView_->setHidden(true);
        maskView_->removeFromSuperview();
        selectButton_->removeFromSuperview();
    }
    // Taken off so that a photo shown after a video gets no strip.
    if (infoView_ && infoView_->superview()) {
        infoView_->removeFromSuperview();
    }
}
