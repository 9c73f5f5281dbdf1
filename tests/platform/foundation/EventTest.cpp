/*
 * Checks the typed Event wrapper on NotificationCenter: one named event carries a payload struct
 * to typed observers, while plain observers of the same name see a Notification. A payload with a
 * userInfo() method supplies the Notification's userInfo, and payloadOf() recovers the typed
 * payload or gives null for another event. Each observation lasts as long as the subscription
 * object that observe() or addObserver() returned, so the tests keep those objects alive in named
 * locals. Every test builds its own center, so no observers carry over between tests.
 */
#include "platform/foundation/Event.h"

#include <gtest/gtest.h>

#include <vector>

namespace event_test {

namespace {

using platform::Event;
using platform::Json;
using platform::NotificationCenter;

// Its userInfo() Json is what name-only observers read back as "isLogin".
struct LoginChange {
    bool isLogin = false;
    Json userInfo() const { return Json::object({{QStringLiteral("isLogin"), isLogin}}); }
};

// Has no userInfo() method; the second test reaches its fields only through payloadOf().
struct Opened {
    QString url;
    QString source;
};

TEST(Event, TypedObserversGetThePayloadAndNameObserversItsUserInfo) {
    NotificationCenter center;
    const Event<LoginChange> login(QStringLiteral("LoginStatusChangeNotification"));
    std::vector<bool> typed;
    std::vector<Json> named;
    // a and b are held until the end of the test; without them the observers would be gone before
    // the posts.
    auto a = login.observe([&](const LoginChange& change) { typed.push_back(change.isLogin); }, center);
    auto b = center.addObserver(login.name(), [&](const platform::Notification& n) {
        named.push_back(n.userInfo);
        ASSERT_NE(login.payloadOf(n), nullptr);
    });

    // Posts are delivered in order, so the typed observer records true, then false.
    login.post({true}, center);
    login.post({false}, center);

    EXPECT_EQ(typed, (std::vector<bool>{true, false}));
    ASSERT_EQ(named.size(), 2u);
    EXPECT_TRUE(named[0]["isLogin"].boolValue());
    EXPECT_FALSE(named[1]["isLogin"].boolValue());
}

TEST(Event, ObserverEndsWithItsSubscriptionAndOtherEventsAreNotSeen) {
    NotificationCenter center;
    const Event<Opened> opened(QStringLiteral("HandleOpenURLNotification"));
    const Event<LoginChange> login(QStringLiteral("LoginStatusChangeNotification"));
    int calls = 0;
    QString lastSource;
    {
        // Lives only to the closing brace. The post after that brace must not reach the lambda, so
        // calls stays at 1.
        auto subscription = opened.observe(
            [&](const Opened& o) {
                ++calls;
                lastSource = o.source;
            },
            center);
        login.post({true}, center);
        opened.post({"kylum://home", "com.example"}, center);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(lastSource, "com.example");
    }
    opened.post({"kylum://home", "again"}, center);
    EXPECT_EQ(calls, 1);
    platform::Notification seen;
    auto any = center.addObserver(opened.name(), [&](const platform::Notification& n) { seen = n; });
    opened.post({"u", "s"}, center);
    // payloadOf() from an event other than the one posted gives null, even though the Notification
    // was delivered.
    EXPECT_EQ(login.payloadOf(seen), nullptr);
    ASSERT_NE(opened.payloadOf(seen), nullptr);
    EXPECT_EQ(opened.payloadOf(seen)->url, "u");
}

} // namespace

} // namespace event_test
