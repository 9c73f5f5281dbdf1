#pragma once

#include "courses/KYStructureAudioView.h"
#include "courses/KYStructureImageView.h"
#include "courses/KYStructureLinkView.h"
#include "courses/KYStructureModel.h"
#include "courses/KYStructureTextView.h"
#include "courses/KYStructureVideoView.h"

#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/View.h"
#include "platform/toolkit/text/Font.h"

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

class KYPhotoBrowserModel;
class KYStructureView;

// Hears taps on lesson content; every method is optional. The page opens
// the link, browses the pictures, plays the voice or mounts its player.
class KYStructureViewDelegate {
public:
    virtual ~KYStructureViewDelegate() = default;
    virtual void KYStructureView(::KYStructureView& view, ::KYStructureLinkView& linkDidClick,
                                 const std::shared_ptr<KYStructureTextModel>& model) {}
    // One browser entry per picture of the content, in order; the tapped
    // one at selectedIndex.
    virtual void KYStructureView(::KYStructureView& view, ::KYStructureImageView& imageDidClick,
                                 const std::vector<std::shared_ptr<KYPhotoBrowserModel>>& models,
                                 quint64 selectedIndex) {}
    virtual void KYStructureView(::KYStructureView& view, ::KYStructureAudioView& audioDidClick,
                                 const std::shared_ptr<KYStructureAudioModel>& model) {}
    virtual void KYStructureView(::KYStructureView& view, ::KYStructureVideoView& videoDidClick,
                                 const std::shared_ptr<KYStructureVideoModel>& model) {}
};

// Lesson content: one item view per item, stacked top to bottom in the
// view's width 15 points apart, the view as tall as the stack. Every tap on
// an item goes to the delegate; the view plays and opens nothing itself.
// Made with View::create (the item views hold it weakly as their delegate).
class KYStructureView : public platform::View,
                        public KYStructureLinkViewDelegate,
                        public KYStructureImageViewDelegate,
                        public KYStructureAudioViewDelegate,
                        public KYStructureVideoViewDelegate {
public:
    // The size code of the pictures the browser shows.
    static constexpr int kBrowserImageSizeCode = 3;

    explicit KYStructureView(const QRectF& frame = QRectF());
    ~KYStructureView() override;

    // The picture views and their items, in content order.
    const std::vector<std::shared_ptr<::KYStructureImageView>>& imageViews() const { return imageViews_; }
    const std::vector<std::shared_ptr<KYStructureImageModel>>& imageModels() const { return imageModels_; }

    std::shared_ptr<KYStructureViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYStructureViewDelegate>& delegate) { delegate_ = delegate; }

    // For plain text; unset: the text views' defaults. Set before setData.
    const std::optional<platform::Color>& textColor() const { return textColor_; }
    void setTextColor(std::optional<platform::Color> color) { textColor_ = std::move(color); }
    const std::optional<platform::Font>& textFont() const { return textFont_; }
    void setTextFont(std::optional<platform::Font> font) { textFont_ = std::move(font); }

    const std::vector<std::shared_ptr<KYStructureModel>>& data() const { return data_; }
    // Replaces the content with these items in the view's current width
    // and sets the view's height to the stack's.
    void setData(std::vector<std::shared_ptr<KYStructureModel>> data);

    // KYStructureLinkViewDelegate:
    void KYStructureLinkView(::KYStructureLinkView& view, const std::shared_ptr<KYStructureTextModel>& model) override;
    // KYStructureImageViewDelegate:
    void KYStructureImageView(::KYStructureImageView& view, platform::ImageView& imageView,
                              const std::shared_ptr<KYStructureImageModel>& model) override;
    // KYStructureAudioViewDelegate:
    void KYStructureAudioView(::KYStructureAudioView& view,
                              const std::shared_ptr<KYStructureAudioModel>& model) override;
    // KYStructureVideoViewDelegate:
    void KYStructureVideoView(::KYStructureVideoView& view,
                              const std::shared_ptr<KYStructureVideoModel>& model) override;
    // View: the stack's height at a width; the items stacked at the view's.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::View> itemView(const std::shared_ptr<KYStructureModel>& item, const QRectF& frame);

    std::vector<std::shared_ptr<::KYStructureImageView>> imageViews_;
    std::vector<std::shared_ptr<KYStructureImageModel>> imageModels_;
    std::weak_ptr<KYStructureViewDelegate> delegate_;
    std::optional<platform::Color> textColor_;
    std::optional<platform::Font> textFont_;
    std::vector<std::shared_ptr<KYStructureModel>> data_;
};
