/*
 * Checks the application life-cycle model. A move between Active, Inactive and Background tells
 * observers each step passed on the way, in order. Qt application states map onto these three, and
 * memory warnings come only when simulated. A Recorder subscribes to all five notifications and
 * keeps the returned subscriptions together with the events it logs.
 */
#include "platform/services/ApplicationState.h"

#include <gtest/gtest.h>

#include <vector>

namespace application_state_test {

using namespace platform;

namespace {

using State = ApplicationState::State;

struct Recorder {
    explicit Recorder(ApplicationState& state) {
        subscriptions.push_back(state.observeWillResignActive([this] { events.push_back("willResignActive"); }));
        subscriptions.push_back(state.observeDidEnterBackground([this] { events.push_back("didEnterBackground"); }));
        subscriptions.push_back(state.observeWillEnterForeground([this] { events.push_back("willEnterForeground"); }));
        subscriptions.push_back(state.observeDidBecomeActive([this] { events.push_back("didBecomeActive"); }));
        subscriptions.push_back(state.observeMemoryWarning([this] { events.push_back("memoryWarning"); }));
    }
    std::vector<QString> events;
    std::vector<Subscription> subscriptions;
};

} // namespace

TEST(ApplicationState, TransitionsTellTheStepsOnTheWayAndForegroundOnlyFromBackground) {
    struct Case {
        State from;
        State to;
        std::vector<QString> events;
    };
    // A move across two states reports both steps: Active to Background gives willResignActive
    // then didEnterBackground, and Background to Active gives willEnterForeground then
    // didBecomeActive. A move to the same state reports nothing.
    const Case cases[] = {
        {State::Active, State::Inactive, {"willResignActive"}},
        {State::Inactive, State::Active, {"didBecomeActive"}},
        {State::Active, State::Background, {"willResignActive", "didEnterBackground"}},
        {State::Inactive, State::Background, {"didEnterBackground"}},
        {State::Background, State::Inactive, {"willEnterForeground"}},
        {State::Background, State::Active, {"willEnterForeground", "didBecomeActive"}},
        {State::Active, State::Active, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << int(c.to));
        ApplicationState state;
        state.setStateForTesting(c.from);
        // The recorder subscribes only after the starting state is set, so only the transition
        // under test is logged.
        Recorder recorder(state);
        state.setStateForTesting(c.to);
        EXPECT_EQ(state.state(), c.to);
        EXPECT_EQ(recorder.events, c.events);
    }
}

TEST(ApplicationState, QtStatesMapAndMemoryWarningsComeOnlyWhenAsked) {
    EXPECT_EQ(ApplicationState::fromQt(Qt::ApplicationActive), State::Active);
    EXPECT_EQ(ApplicationState::fromQt(Qt::ApplicationInactive), State::Inactive);
    EXPECT_EQ(ApplicationState::fromQt(Qt::ApplicationHidden), State::Background);
    // Hidden and Suspended both count as Background.
    EXPECT_EQ(ApplicationState::fromQt(Qt::ApplicationSuspended), State::Background);

    ApplicationState state;
    Recorder recorder(state);
    // No other notification comes with it, since the state does not change.
    state.simulateMemoryWarning();
    EXPECT_EQ(recorder.events, std::vector<QString>{"memoryWarning"});
}

} // namespace application_state_test
