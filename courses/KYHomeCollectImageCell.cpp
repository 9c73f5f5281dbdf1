/*
 * Builds and fills a table row that shows a course's list picture as a card. cellWithTableView
 * reuses a pooled row of this class or creates one. The constructor builds the image view once,
 * and setModel loads the picture from the model, with the placeholder named in the call.
 */
#include "courses/KYHomeCollectImageCell.h"

#include "courses/KYCourseRowLook.h"

#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/layout/Constraints.h"
#include "platform/toolkit/scroll/TableView.h"

using namespace platform;
namespace Look = KYCourseRowLook::Course;

// The index path is not used. A pooled row of another class fails the cast, and a fresh row is
// made.
std::shared_ptr<KYHomeCollectImageCell> KYHomeCollectImageCell::cellWithTableView(TableView& tableView,
                                                                                  const IndexPath&) {
    if (auto cell = std::dynamic_pointer_cast<KYHomeCollectImageCell>(
            tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
        return cell;
    }
    return View::create<KYHomeCollectImageCell>(TableViewCellStyle::Default, kReuseIdentifier);
}

KYHomeCollectImageCell::KYHomeCollectImageCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    configUI();
}

KYHomeCollectImageCell::~KYHomeCollectImageCell() = default;

void KYHomeCollectImageCell::configUI() {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    pictureView_ = View::create<ImageView>(Image::named(Look::kBannerPlaceholder));
    // Aspect fill with clipping crops the picture to the card's shape instead of leaving bars or
    // spilling past its edges.
    pictureView_->setContentMode(ContentMode::ScaleAspectFill);
    pictureView_->setClipsToBounds(true);
    contentView()->addSubview(pictureView_);
    updateConstraints();
}

void KYHomeCollectImageCell::setModel(const std::shared_ptr<KYCourseModel>& model) {
    model_ = model;
    // A null model passes an empty address along with the placeholder.
    pictureView_->setImageURL(model ? model->listPicture() : QUrl(), Image::named(Look::kBannerPlaceholder));
    updateConstraints();
}

void KYHomeCollectImageCell::updateConstraints() {
    Constraints::remake(pictureView_, [&](ConstraintMaker& make) {
        make.top().equalToSuperview();
        make.left().right().equalToSuperview().inset(Look::kCardInset);
        // The picture is inset on both sides and lifted at the bottom by kCardInset, leaving a
        // blank band under each banner.
        make.bottom().equalToSuperview().offset(-Look::kCardInset);
    });
    contentView()->setNeedsLayout();
}
