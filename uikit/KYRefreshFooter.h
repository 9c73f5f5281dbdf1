#pragma once

#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/scroll/RefreshFooter.h"
#include "platform/ui/text/Label.h"

#include <QString>

#include <memory>

// The app's load-more footer: a grey status text with a wheel left of it
// that spins while the next page loads. Each state's text can be replaced;
// a text not given shows the default.
class KYRefreshFooter : public platform::RefreshFooter {
public:
    static constexpr double kHeight = 50;
    // The wheel sits this far left of the middle, clear of the text.
    static constexpr double kIndicatorShift = 60;
    static constexpr QStringView kDefaultIdleString = u"上拉加载更多";
    static constexpr QStringView kDefaultNoMoreDataString = u"没有数据了";

    const std::shared_ptr<platform::Label>& label() const { return label_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& loading() const { return loading_; }

    // A null text means none given.
    QString idleString() const { return idleString_; }
    void setIdleString(const QString& text);
    QString refreshingString() const { return refreshingString_; }
    void setRefreshingString(const QString& text);
    QString noMoreDataString() const { return noMoreDataString_; }
    void setNoMoreDataString(const QString& text);

    // RefreshComponent:
    void setState(State state) override;

protected:
    // RefreshComponent:
    void prepare() override;
    void placeSubviews() override;

private:
    // Shows the current state's text and wheel; other states change nothing.
    void showState();

    std::shared_ptr<platform::Label> label_;
    std::shared_ptr<platform::ActivityIndicatorView> loading_;
    QString idleString_;
    QString refreshingString_;
    QString noMoreDataString_;
};
