/*
 * Builds one row of the album list: the constructor makes a cropped cover, a one-line title and a
 * thin rule once, setAlbum fills the cover and title from a model, and layoutSubviews places all
 * three from the row's width.
 */
#include "media/KYPhotoPickerAlbumCell.h"

#include "media/KYPhotoPickerLook.h"

#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

namespace Look = KYPhotoPickerLook;
using UIColorKYAdditions::colorWithHex;

KYPhotoPickerAlbumCell::KYPhotoPickerAlbumCell(const QString& reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {
    cover_ = platform::View::create<platform::ImageView>();
    cover_->setContentMode(platform::ContentMode::ScaleAspectFill);
    cover_->setClipsToBounds(true);
    contentView()->addSubview(cover_);
    title_ = platform::View::create<platform::Label>();
    title_->setNumberOfLines(1);
    // Cutting the middle of a long name keeps the count in brackets, added at the end by setAlbum,
    // in sight.
    title_->setLineBreakMode(platform::LineBreakMode::TruncatingMiddle);
    title_->setTextColor(colorWithHex(KYPalette::kBodyText));
    title_->setFont(platform::Font::system(Look::kAlbumLabelFontSize));
    contentView()->addSubview(title_);
    rule_ = platform::View::create();
    rule_->setBackgroundColor(colorWithHex(Look::kAlbumRule));
    contentView()->addSubview(rule_);
}

KYPhotoPickerAlbumCell::~KYPhotoPickerAlbumCell() = default;

void KYPhotoPickerAlbumCell::setAlbum(const KYPhotoPickerAlbumModel& album) {
    cover_->setImage(album.cover);
    title_->setText(QStringLiteral("%1（%2）").arg(album.title).arg(album.count));
}

void KYPhotoPickerAlbumCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double W = bounds().width();
    cover_->setFrame(QRectF(10, 10, Look::kAlbumCoverSide, Look::kAlbumCoverSide));
    // The title ends 10 points short of the right edge: with W 375 it runs from x 60 and is 305
    // wide.
    title_->setFrame(QRectF(60, 23, W - 70, 15));
    // The rule sits on the bottom of a row Look::kAlbumRowHeight tall, not on the bottom of the
    // cell's bounds.
    rule_->setFrame(QRectF(0, Look::kAlbumRowHeight - 0.5, W, 0.5));
}
