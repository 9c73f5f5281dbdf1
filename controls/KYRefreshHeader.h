#pragma once

#include "controls/KYRefreshStatus.h"

#include "platform/toolkit/scroll/RefreshHeader.h"

// The app's pull-down header: a grey status text that follows the pull,
// with a wheel left of it that spins while the list reloads. Each state's
// text can be replaced; a text not given shows the default.
class KYRefreshHeader : public KYRefreshStatusView<platform::RefreshHeader> {
public:
    static constexpr double kHeight = 44;
    // The wheel sits this far left of the middle, clear of the text.
    static constexpr double kIndicatorShift = 55;
    static constexpr QStringView kDefaultIdleString = u"下拉刷新...";
    static constexpr QStringView kDefaultPullingString = u"松开加载...";

    // A null text means none given.
    QString idleString() const { return givenText(State::Idle); }
    void setIdleString(const QString& text) { giveText(State::Idle, text); }
    QString pullingString() const { return givenText(State::Pulling); }
    void setPullingString(const QString& text) { giveText(State::Pulling, text); }
    QString refreshingString() const { return givenText(State::Refreshing); }
    void setRefreshingString(const QString& text) { giveText(State::Refreshing, text); }

protected:
    double statusHeight() const override { return kHeight; }
    double indicatorShift() const override { return kIndicatorShift; }
    std::optional<QStringView> defaultText(State state) const override;
};
