#pragma once

#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/scroll/RefreshHeader.h"
#include "platform/ui/text/Label.h"

#include <QString>

#include <memory>

// The app's pull-down header: a grey status text that follows the pull,
// with a wheel left of it that spins while the list reloads. Each state's
// text can be replaced; a text not given shows the default.
class KYRefreshHeader : public platform::RefreshHeader {
public:
    static constexpr double kHeight = 44;
    // The wheel sits this far left of the middle, clear of the text.
    static constexpr double kIndicatorShift = 55;
    static constexpr QStringView kDefaultIdleString = u"下拉刷新...";
    static constexpr QStringView kDefaultPullingString = u"松开加载...";

    const std::shared_ptr<platform::Label>& label() const { return label_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& loading() const { return loading_; }

    // A null text means none given.
    QString idleString() const { return idleString_; }
    void setIdleString(const QString& text);
    QString pullingString() const { return pullingString_; }
    void setPullingString(const QString& text);
    QString refreshingString() const { return refreshingString_; }
    void setRefreshingString(const QString& text);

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
    QString pullingString_;
    QString refreshingString_;
};
