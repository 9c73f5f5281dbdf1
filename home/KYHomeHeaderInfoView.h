#pragma once

#include "platform/toolkit/core/View.h"

#include <QString>

#include <memory>

class KYHomeHeaderModel;

namespace platform {
class Button;
class Label;
} // namespace platform

// One parent's block of the home header: the round avatar over three
// figures (time, times, unfinished), 225 points wide. The header places,
// fills and slides it; the block only holds its parts.
class KYHomeHeaderInfoView : public platform::View {
public:
    static inline const QString kTimeFormat = QStringLiteral("时间\n%1");
    static inline const QString kTimesFormat = QStringLiteral("次数\n%1");
    static inline const QString kUnfinishedFormat = QStringLiteral("未完成\n%1");

    explicit KYHomeHeaderInfoView(const QRectF& frame = QRectF());
    ~KYHomeHeaderInfoView() override;

    // Round, the picture filling the circle; the header sets its border
    // colour and whether it takes touches (only the front panel's does).
    const std::shared_ptr<platform::Button>& avatarButton();
    const std::shared_ptr<platform::Label>& timeLabel();
    const std::shared_ptr<platform::Label>& timesLabel();
    const std::shared_ptr<platform::Label>& unfinishLabel();

    // Shows a parent's figures: the avatar (its placeholder until the
    // picture arrives, and after a failure) and the three texts.
    void showModel(const KYHomeHeaderModel& model);

    // Where a figure goes when its box is (x, y, width, 40): the box, grown
    // evenly above and below to the height of the figure's two lines when
    // the system font's lines need more (the app's font sets its lines
    // further apart than the box was drawn for).
    static QRectF figureFrame(double x, double y, double width);

private:
    void configUI();

    std::shared_ptr<platform::Button> avatarButton_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::Label> timesLabel_;
    std::shared_ptr<platform::Label> unfinishLabel_;
};
