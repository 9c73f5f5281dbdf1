/*
 * Stacks one item view per model, top to bottom with fixed spacing, each as wide as this view, and
 * makes this view as tall as the stack. itemView picks the view class by the model's dynamic type
 * and makes this view each item's delegate. Taps come back here and go on to this view's own
 * delegate together with the view that was tapped. Pictures are kept in two parallel lists, with
 * the view and the model at the same index, so a tapped picture can open a browser over all of
 * them starting from its own place.
 */
#include "courses/KYStructureView.h"

#include "courses/KYStructureLook.h"
#include "kit/NSURLKYAdditions.h"
#include "media/KYPhotoBrowserModel.h"
#include "platform/toolkit/controls/ImageView.h"

#include <algorithm>
#include <cassert>

using namespace KYStructureLook;

KYStructureView::KYStructureView(const QRectF& frame) : View(frame) {
    setBackgroundColor(platform::Color::clear());
    setOpaque(false);
}

KYStructureView::~KYStructureView() = default;

void KYStructureView::setData(std::vector<std::shared_ptr<KYStructureModel>> data) {
    data_ = std::move(data);
    // Content given again replaces the old, pictures included.
    while (!subviews().empty()) {
        subviews().back()->removeFromSuperview();
    }
    // Cleared along with the subviews so the picture lists stay index-aligned with the new
    // content.
    imageViews_.clear();
    imageModels_.clear();
    const QRectF start = frame();
    const double width = start.width();
    double y = 0;
    for (const auto& item : data_) {
        // A null entry gets no view and no spacing.
        if (!item) {
            continue;
        }
        // Each item starts at height 0 and sizes itself in setModel, and its resulting height
        // moves y on.
        auto view = itemView(item, QRectF(0, y, width, 0));
        addSubview(view);
        y += view->frame().height() + kItemSpacing;
    }
    // Spacing follows every item, so one gap is taken off at the end: items 40 and 60 tall give 40
    // + 15 + 60 + 15 - 15 = 115. With no items, the max keeps the height at 0.
    setFrame(QRectF(start.x(), start.y(), width, std::max(0.0, y - kItemSpacing)));
}

QSizeF KYStructureView::sizeThatFits(const QSizeF& size) const {
    double y = 0;
    for (const auto& item : subviews()) {
        // Measures the current subviews, not data_, at the given width.
        y += item->sizeThatFits(QSizeF(size.width(), 0)).height() + kItemSpacing;
    }
    return QSizeF(size.width(), std::max(0.0, y - kItemSpacing));
}

void KYStructureView::layoutSubviews() {
    View::layoutSubviews();
    // The items again at the view's width, each as tall as it needs there.
    const double width = bounds().width();
    double y = 0;
    for (const auto& item : subviews()) {
        item->setFrame(QRectF(QPointF(0, y), item->sizeThatFits(QSizeF(width, 0))));
        y += item->frame().height() + kItemSpacing;
    }
}

std::shared_ptr<platform::View> KYStructureView::itemView(const std::shared_ptr<KYStructureModel>& item,
                                                          const QRectF& frame) {
    // shared_from_this needs this view to be owned by a shared_ptr. The image, link and video
    // views keep it only as a weak pointer.
    auto self = std::static_pointer_cast<::KYStructureView>(shared_from_this());
    if (auto image = std::dynamic_pointer_cast<KYStructureImageModel>(item)) {
        auto view = View::create<::KYStructureImageView>(frame);
        view->setDelegate(self);
        // Pushed together so that index i names the same picture in both lists.
        imageViews_.push_back(view);
        imageModels_.push_back(image);
        view->setModel(image);
        return view;
    }
    if (auto voice = std::dynamic_pointer_cast<KYStructureAudioModel>(item)) {
        auto view = View::create<::KYStructureAudioView>(frame);
        view->setDelegate(self);
        view->setModel(voice);
        return view;
    }
    if (auto video = std::dynamic_pointer_cast<KYStructureVideoModel>(item)) {
        auto view = View::create<::KYStructureVideoView>(frame);
        view->setDelegate(self);
        view->setModel(video);
        return view;
    }
    // Everything else reads as text: a text item, or the base model.
    auto text = std::dynamic_pointer_cast<KYStructureTextModel>(item);
    // A model of none of the item classes is shown as a text of its raw content, without a link.
    if (!text) {
        text = std::make_shared<KYStructureTextModel>();
        text->setContent(item->structureContent());
    }
    // A link that cannot be opened is shown as plain text.
    if (text->hasOpenableLink()) {
        auto view = View::create<::KYStructureLinkView>(frame);
        view->setDelegate(self);
        view->setModel(text);
        return view;
    }
    auto view = View::create<KYStructureTextView>(frame);
    // Only plain texts take this view's colour and font overrides.
    view->setTextColor(textColor_);
    view->setTextFont(textFont_);
    view->setModel(text);
    return view;
}

// Item views

void KYStructureView::KYStructureLinkView(::KYStructureLinkView& view,
                                          const std::shared_ptr<KYStructureTextModel>& model) {
    if (auto delegate = delegate_.lock()) {
        delegate->KYStructureView(*this, view, model);
    }
}

void KYStructureView::KYStructureImageView(::KYStructureImageView& view, platform::ImageView& imageView,
                                           const std::shared_ptr<KYStructureImageModel>& model) {
    auto delegate = delegate_.lock();
    if (!delegate) {
        return;
    }
    const auto found = std::find(imageModels_.begin(), imageModels_.end(), model);
    // A model that is not among the pictures is ignored.
    if (found == imageModels_.end()) {
        return;
    }
    // The index is the tapped picture's place among the pictures only, not among all items.
    const auto index = quint64(found - imageModels_.begin());
    // Every entry zooms from its own picture and starts from the picture
    // that was tapped, already on screen.
    const platform::Image shown = imageView.image();
    std::vector<std::shared_ptr<KYPhotoBrowserModel>> photos;
    photos.reserve(imageModels_.size());
    for (size_t i = 0; i < imageModels_.size(); ++i) {
        const QUrl large =
            NSURLKYAdditions::imageURLWithUUID(platform::Json(imageModels_[i]->UUID()), kBrowserImageSizeCode);
        photos.push_back(KYPhotoBrowserModel::photoWithImage(shown, large.toString(), imageViews_[i]));
    }
    delegate->KYStructureView(*this, view, photos, index);
}

void KYStructureView::KYStructureAudioView(::KYStructureAudioView& view,
                                           const std::shared_ptr<KYStructureAudioModel>& model) {
    if (auto delegate = delegate_.lock()) {
        delegate->KYStructureView(*this, view, model);
    }
}

void KYStructureView::KYStructureVideoView(::KYStructureVideoView& view,
                                           const std::shared_ptr<KYStructureVideoModel>& model) {
    if (auto delegate = delegate_.lock()) {
        delegate->KYStructureView(*this, view, model);
    }
}
