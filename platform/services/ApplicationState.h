#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/foundation/ObserverList.h"

#include <QObject>

#include <functional>
#include <memory>

namespace platform {

// Whether the app is in front, and the moments it changes, as the app's
// life-cycle callbacks see them. Follows Qt's application state: Active and
// Inactive as they are, Hidden and Suspended as Background. On the desktop
// Qt swings between Active and Inactive as focus comes and goes, so "will
// enter foreground" is told only on the way back from Background, never for
// a focus change. Entering the background also hands the preferences'
// changes to the writer at once (UserDefaults::flushStandard). Main thread
// only.
class ApplicationState {
public:
    enum class State { Active, Inactive, Background };
    using Callback = std::function<void()>;

    static ApplicationState& shared();

    // Starts from, and follows, the running QGuiApplication (if there is
    // one; otherwise it stays Active until told).
    ApplicationState();
    ~ApplicationState();
    ApplicationState(const ApplicationState&) = delete;
    ApplicationState& operator=(const ApplicationState&) = delete;

    State state() const { return state_; }
    static State fromQt(Qt::ApplicationState state);

    Subscription observeDidBecomeActive(Callback callback) { return didBecomeActive_.add(std::move(callback)); }
    Subscription observeWillResignActive(Callback callback) { return willResignActive_.add(std::move(callback)); }
    Subscription observeDidEnterBackground(Callback callback) { return didEnterBackground_.add(std::move(callback)); }
    Subscription observeWillEnterForeground(Callback callback) { return willEnterForeground_.add(std::move(callback)); }
    Subscription observeMemoryWarning(Callback callback) { return memoryWarning_.add(std::move(callback)); }

    // Nothing on this machine warns of low memory by itself; the app (or a
    // person, through a debug hook) can.
    void simulateMemoryWarning() { memoryWarning_.notify(); }

    // Moves to a state as if Qt had reported it.
    void setStateForTesting(State state) { moveTo(state); }

private:
    // Tells what lies on the way from the current state to `next`: leaving
    // Active resigns first, reaching Background enters it last; leaving
    // Background comes to the foreground first, reaching Active is last.
    void moveTo(State next);

    State state_ = State::Active;
    ObserverList<> didBecomeActive_;
    ObserverList<> willResignActive_;
    ObserverList<> didEnterBackground_;
    ObserverList<> willEnterForeground_;
    ObserverList<> memoryWarning_;
    // Context of the Qt connection, so it ends with this object.
    std::unique_ptr<QObject> connection_;
};

} // namespace platform
