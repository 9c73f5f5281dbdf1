#pragma once

#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/text/Label.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

// The status line the app's refresh header and footer share: a centred
// grey text across the whole strip with a grey wheel left of it, which
// spins only while refreshing.
namespace KYRefreshStatus {

inline constexpr double kFontSize = 14;
inline constexpr QStringView kRefreshingText = u"正在载入...";

std::shared_ptr<platform::Label> makeLabel();
std::shared_ptr<platform::ActivityIndicatorView> makeIndicator();
// The label takes the whole bounds; the wheel is centred `indicatorShift`
// points left of the middle, at half height.
void place(platform::Label& label, platform::ActivityIndicatorView& indicator, const QRectF& bounds,
           double indicatorShift);
void show(platform::Label& label, platform::ActivityIndicatorView& indicator, const QString& text, bool spinning);

} // namespace KYRefreshStatus

// A refresh header or footer (`Base`) that shows its state as the status
// line. Each state it words has a default text that a given one replaces;
// a text given for the state it is in shows at once, not only from the
// next change of state. States it does not word leave the line as it was.
template <class Base>
class KYRefreshStatusView : public Base {
public:
    using State = typename Base::State;

    const std::shared_ptr<platform::Label>& label() const { return label_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& loading() const { return loading_; }

    // RefreshComponent:
    void setState(State state) override {
        if (state == this->state()) {
            return;
        }
        Base::setState(state);
        showState();
    }

protected:
    // The strip's height and how far left of the middle the wheel sits.
    virtual double statusHeight() const = 0;
    virtual double indicatorShift() const = 0;
    // The default text of a state it words; nothing for the others.
    virtual std::optional<QStringView> defaultText(State state) const = 0;

    // A null text means none given.
    QString givenText(State state) const {
        const auto found = given_.find(state);
        return found == given_.end() ? QString() : found->second;
    }
    void giveText(State state, const QString& text) {
        given_[state] = text;
        if (this->state() == state) {
            showState();
        }
    }

    // RefreshComponent:
    void prepare() override {
        Base::prepare();
        const QRectF f = this->frame();
        this->setFrame(QRectF(f.x(), f.y(), f.width(), statusHeight()));
        label_ = KYRefreshStatus::makeLabel();
        this->addSubview(label_);
        loading_ = KYRefreshStatus::makeIndicator();
        this->addSubview(loading_);
        showState();
    }
    void placeSubviews() override {
        Base::placeSubviews();
        KYRefreshStatus::place(*label_, *loading_, this->bounds(), indicatorShift());
    }

private:
    void showState() {
        const State state = this->state();
        const std::optional<QStringView> fallback = defaultText(state);
        if (!fallback || !label_) {
            return;
        }
        const QString given = givenText(state);
        KYRefreshStatus::show(*label_, *loading_, given.isNull() ? fallback->toString() : given,
                              state == State::Refreshing);
    }

    std::shared_ptr<platform::Label> label_;
    std::shared_ptr<platform::ActivityIndicatorView> loading_;
    std::map<State, QString> given_;
};
