#pragma once

#include "platform/toolkit/core/View.h"

#include <QPainterPath>

#include <memory>

// The round progress wheel of the photo browser's pages: a white disc with
// a thin ring at its edge, filled clockwise from the top like a pie as the
// percentage grows.
class KYFanProgressBar : public platform::View {
public:
    static constexpr double kDefaultRadius = 20;
    static constexpr double kAlpha = 0.9;
    // The ring's width, and the gap between the ring and the pie.
    static constexpr double kRingWidth = 1.5;
    static constexpr double kPieInset = 3;

    KYFanProgressBar();
    explicit KYFanProgressBar(double radius);

    double radius() const { return radius_; }
    const std::shared_ptr<platform::View>& backView() const { return backView_; }

    // Centres the wheel in `view`'s frame size (the caller adds it there)
    // and cuts the disc down to its ring.
    void displayInView(const platform::View& view);
    // The disc shows only outside a circle of `radius` around `point`.
    void moveShapeLayerToPoint(const QPointF& point, double radius);

    double progress() const { return progress_; }
    // Percent, kept within 0...100.
    void setProgress(double percent);

    // View:
    void draw(QPainter& painter, const QRectF& rect) override;

private:
    void drawFillPie(QPainter& painter, const platform::Color& color, double percentage) const;

    double radius_ = kDefaultRadius;
    std::shared_ptr<platform::View> backView_;
    double progress_ = 0;
};
