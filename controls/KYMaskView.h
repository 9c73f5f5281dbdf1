#pragma once

#include "kit/KYPalette.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <QPainterPath>

#include <memory>

namespace platform {
class ImageView;
class TapGestureRecognizer;
} // namespace platform

class KYMaskView;

// Hears taps on a guide mask; the one method is optional.
class KYMaskViewDelegate {
public:
    virtual ~KYMaskViewDelegate() = default;
    virtual void KYMaskViewDidClick(KYMaskView& mask) {}
};

// The overlay of a first-use guide, as large as the screen: a guide
// picture, an optional yellow frame around one element of the screen below,
// and every tap anywhere on it reported to its delegate. Taps never reach
// the screen below.
class KYMaskView : public platform::View {
public:
    explicit KYMaskView(const QRectF& frame = QRectF());
    ~KYMaskView() override;

    std::shared_ptr<KYMaskViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KYMaskViewDelegate>& delegate) { delegate_ = delegate; }

    // Made on first use; never placed in the mask's own tree, so it dims
    // nothing (see setAlpha).
    const std::shared_ptr<platform::View>& backgroundView();
    // The highlight: a 2-point border in the guide yellow, without a size
    // until a highlight call places it.
    const std::shared_ptr<platform::View>& squareView() const { return squareView_; }
    // The guide picture, above the highlight; callers set its image and
    // frame.
    const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
    // The cut-out the mask shows through (even-odd), once one is set.
    const std::optional<QPainterPath>& shapeLayer() const { return maskPath(); }

    // The mask itself stays fully opaque: the value goes to the background
    // view.
    void setAlpha(double alpha);

    // Cut-outs: a hole of that shape through everything the mask draws.
    void moveShapeLayerToPoint(const QPointF& center, double radius);
    void moveShapeLayerWithRect(const QRectF& rect);
    // Highlights: the yellow frame of the rectangle's size centred on the
    // point, or on the rectangle itself; the background view is hidden.
    void moveShapeLayerToPoint(const QPointF& center, const QRectF& bounds, double radius);
    void moveShapeLayerWithRect(const QRectF& rect, double radius);

    // The guide yellow and the frame's width.
    static constexpr quint32 kHighlightColor = KYPalette::kGuideHighlight;
    static constexpr double kHighlightBorderWidth = 2;
    static constexpr double kBackgroundAlpha = 0.5;

private:
    void initViews();
    void click();
    void cutOut(const QPainterPath& shape);

    std::weak_ptr<KYMaskViewDelegate> delegate_;
    std::shared_ptr<platform::View> backgroundView_;
    std::shared_ptr<platform::View> squareView_;
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::TapGestureRecognizer> tap_;
};
