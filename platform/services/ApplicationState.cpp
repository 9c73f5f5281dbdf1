/*
 * Keeps the app's foreground state in step with Qt's application state and turns each change into
 * life-cycle notifications. The constructor reads Qt's current state and sends every later Qt
 * report through fromQt and then moveTo. moveTo tells the leaving notices before the arriving
 * ones, and flushes the standard preferences after the background observers have run.
 */
#include "platform/services/ApplicationState.h"

#include "platform/foundation/UserDefaults.h"

#include <QGuiApplication>

namespace platform {

ApplicationState& ApplicationState::shared() {
    static ApplicationState state;
    return state;
}

ApplicationState::ApplicationState() : connection_(std::make_unique<QObject>()) {
    if (qGuiApp) {
        state_ = fromQt(QGuiApplication::applicationState());
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, connection_.get(),
                         [this](Qt::ApplicationState state) { moveTo(fromQt(state)); });
    }
}

ApplicationState::~ApplicationState() = default;

ApplicationState::State ApplicationState::fromQt(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return State::Active;
    case Qt::ApplicationInactive:
        return State::Inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        return State::Background;
    }
    // Reached only for a value outside the listed enumerators, which is then treated as Inactive.
    return State::Inactive;
}

void ApplicationState::moveTo(State next) {
    const State previous = state_;
    if (next == previous) {
        return;
    }
    state_ = next;
    // Leaving notices come before arriving ones. Active to Background tells willResignActive, then
    // didEnterBackground. Background to Active tells willEnterForeground, then didBecomeActive.
    // Inactive to Active tells only didBecomeActive.
    if (previous == State::Active) {
        willResignActive_.notify();
    }
    if (previous == State::Background) {
        willEnterForeground_.notify();
    }
    if (next == State::Background) {
        didEnterBackground_.notify();
        // What the observers just changed included: the app may not come
        // back from the background.
        UserDefaults::flushStandard();
    }
    if (next == State::Active) {
        didBecomeActive_.notify();
    }
}

} // namespace platform
