#pragma once

#include "controls/KYRefreshStatus.h"

#include "platform/toolkit/scroll/RefreshFooter.h"

// The app's load-more footer: a grey status text with a wheel left of it
// that spins while the next page loads. Each state's text can be replaced;
// a text not given shows the default.
class KYRefreshFooter : public KYRefreshStatusView<platform::RefreshFooter> {
public:
    static constexpr double kHeight = 50;
    // The wheel sits this far left of the middle, clear of the text.
    static constexpr double kIndicatorShift = 60;
    static constexpr QStringView kDefaultIdleString = u"上拉加载更多";
    static constexpr QStringView kDefaultNoMoreDataString = u"没有数据了";

    // A null text means none given.
    QString idleString() const { return givenText(State::Idle); }
    void setIdleString(const QString& text) { giveText(State::Idle, text); }
    QString refreshingString() const { return givenText(State::Refreshing); }
    void setRefreshingString(const QString& text) { giveText(State::Refreshing, text); }
    QString noMoreDataString() const { return givenText(State::NoMoreData); }
    void setNoMoreDataString(const QString& text) { giveText(State::NoMoreData, text); }

protected:
    double statusHeight() const override { return kHeight; }
    double indicatorShift() const override { return kIndicatorShift; }
    std::optional<QStringView> defaultText(State state) const override;
};
