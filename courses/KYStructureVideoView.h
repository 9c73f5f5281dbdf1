#pragma once

#include "courses/KYStructureVideoModel.h"

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <memory>

namespace platform {
class ImageView;
}

class KYStructureVideoView;

// Hears a tap on a video's cover.
class KYStructureVideoViewDelegate {
public:
    virtual ~KYStructureVideoViewDelegate() = default;
    virtual void KYStructureVideoView(::KYStructureVideoView& view,
                                      const std::shared_ptr<KYStructureVideoModel>& videoDidClick) = 0;
};

// A video's place in lesson content, 16:9 on black: its cover with a play
// button over it. A tap clears the cover and the button and tells the
// delegate, which mounts its player into this view; the view plays nothing
// itself.
class KYStructureVideoView : public platform::View {
public:
    explicit KYStructureVideoView(const QRectF& frame = QRectF());
    ~KYStructureVideoView() override;

    const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
    // The play button's picture; out of the view once tapped.
    const std::shared_ptr<platform::ImageView>& playIcon() const { return playIcon_; }
    std::shared_ptr<KYStructureVideoViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYStructureVideoViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<KYStructureVideoModel>& model() const { return model_; }
    // Loads the cover and makes the row 9/16 as tall as it is wide.
    void setModel(std::shared_ptr<KYStructureVideoModel> model);

    // View: 9/16 as tall as it is wide.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

private:
    void click();

    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::ImageView> playIcon_;
    std::weak_ptr<KYStructureVideoViewDelegate> delegate_;
    std::shared_ptr<KYStructureVideoModel> model_;
};
