/*
 * A reusable table cell that shows a class as a banner. The banner image fills a 5:2 band at the
 * top, with a horizontally scrolling row of tag labels near its bottom-left and a favourite badge
 * at its top-right that shows only for collected classes. setModel drives all the content, and
 * setupTagScrollView rebuilds the tag row from scratch on each call, so a reused cell shows no
 * leftovers from its previous model.
 */
#include "courses/KYClassListCell.h"

#include "kit/KYPalette.h"
#include "kit/NSStringKYAdditions.h"
#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Font.h"
#include "platform/toolkit/text/Label.h"

using namespace platform;
using UIColorKYAdditions::colorWithHex;

std::shared_ptr<KYClassListCell> KYClassListCell::cellWithTableView(TableView& tableView, const IndexPath&) {
    // Returns a queued cell with this identifier when the table has one; otherwise it makes a new
    // cell.
    if (auto cell =
            std::dynamic_pointer_cast<KYClassListCell>(tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
        return cell;
    }
    return View::create<KYClassListCell>(TableViewCellStyle::Default, kReuseIdentifier);
}

KYClassListCell::KYClassListCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    backImageView_ = View::create<ImageView>(Image::named(QString::fromLatin1(kPlaceholder)));
    backImageView_->setContentMode(ContentMode::ScaleAspectFill);
    backImageView_->setClipsToBounds(true);
    // Interaction stays on so that subviews of the banner, such as the tag row, can receive
    // touches.
    backImageView_->setUserInteractionEnabled(true);
    contentView()->addSubview(backImageView_);

    tagScroll_ = View::create<ScrollView>();
    tagScroll_->setShowsHorizontalScrollIndicator(false);
    tagScroll_->setScrollsToTop(false);
    backImageView_->addSubview(tagScroll_);

    // Laid out for a title and a summary; nothing fills them, since the
    // banner pictures carry their plan's title already.
    for (auto* label : {&classTitleLabel_, &contentLabel_}) {
        *label = View::create<Label>();
        (*label)->setTextColor(colorWithHex(KYPalette::kWhite));
        (*label)->setTextAlignment(TextAlignment::Center);
        (*label)->setNumberOfLines(2);
        backImageView_->addSubview(*label);
    }
    classTitleLabel_->setFont(Font::system(15));
    contentLabel_->setFont(Font::system(12));

    const Image fav = Image::named(QString::fromLatin1(kFavIcon));
    favImageView_ = View::create<ImageView>(fav);
    backImageView_->addSubview(favImageView_);
}

void KYClassListCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double width = bounds().width();
    // The banner is 2/5 of the width high: a 375-wide cell gives 150.
    const double bannerHeight = 2 * width / 5;
    backImageView_->setFrame(QRectF(0, 0, width, bannerHeight));
    // The tag row is inset 10, spans two thirds of the width less 20, and ends kTagBottom above
    // the banner's bottom.
    tagScroll_->setFrame(QRectF(10, bannerHeight - kTagBottom - kTagHeight, 2 * width / 3 - 20, kTagHeight));
    for (const auto& label : {classTitleLabel_, contentLabel_}) {
        // The labels take the right third, inset 10 on each side, at 0 height.
        label->setFrame(QRectF(2 * width / 3 + 10, 0, width / 3 - 20, 0));
    }
    const QSizeF fav = favImageView_->image().size();
    // The badge keeps its image size and sits flush with the right edge.
    favImageView_->setFrame(QRectF(QPointF(width - fav.width(), kFavTop), fav));
}

KYClassListCell::~KYClassListCell() = default;

void KYClassListCell::setModel(const std::shared_ptr<KYClassListModel>& model) {
    model_ = model;
    // A null model shows the placeholder, no tags and no badge.
    backImageView_->setImageURL(model ? model->listPicture() : QUrl(), Image::named(QString::fromLatin1(kPlaceholder)));
    setupTagScrollView();
    favImageView_->setHidden(!(model && model->collected()));
}

void KYClassListCell::setupTagScrollView() {
    // The subviews are copied first because removing them changes the list being iterated.
    const std::vector<std::shared_ptr<View>> old = tagScroll_->subviews();
    for (const auto& view : old) {
        view->removeFromSuperview();
    }
    const Font font = Font::system(kTagFontSize);
    double x = 0;
    // A missing tag list counts as empty.
    const QStringList tags = model_ && model_->tags() ? *model_->tags() : QStringList();
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const QString text = NSStringKYAdditions::htmlspecialcharsDecode(tags[i]);
        const double width = NSStringKYAdditions::widthWithFont(text, font);
        auto label = View::create<Label>();
        // Each label is its text's width plus padding, and every label after the first leaves
        // kTagGap before it. x ends at the last label's right edge, which becomes the content
        // width.
        label->setFrame(QRectF(i == 0 ? x : x + kTagGap, 0, width + kTagPadding, kTagHeight));
        label->setFont(font);
        label->setTextAlignment(TextAlignment::Center);
        label->setTextColor(colorWithHex(KYPalette::kWhite));
        label->setBackgroundColor(colorWithHex(kTagShade, kTagAlpha));
        label->setCornerRadius(kTagCornerRadius);
        label->setClipsToBounds(true);
        label->setText(text);
        tagScroll_->addSubview(label);
        x = label->frame().right();
    }
    tagScroll_->setContentSize(QSizeF(x, kTagHeight));
    // Scrolls back to the start so that a reused cell does not keep the previous class's offset.
    tagScroll_->setContentOffset(QPointF(0, 0));
}
