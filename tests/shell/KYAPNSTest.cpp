/*
 * Checks KYAPNS's stored settings and its calls to the push client. inited(true) stores the text
 * "1" as the prompt answer, and the on/off switch lives under a per-user key, KYLUM_APNS_ followed
 * by the signed-in user's ID, with 0 when signed out. The fixture installs a recording push
 * client, signs out, and clears the answer and the keys for users 0 and 7, so each test starts
 * with nothing stored. Recorded push calls are read and drained with takeCalls. Tag changes finish
 * only once the main scheduler runs.
 */
#include "shell/KYAPNS.h"

#include "kit/KYUserInfo.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/testing/RecordingPushClient.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kyapns_test {

using platform::Json;
using platform::UserDefaults;
using testing_support::resetSignedInApp;
using testing_support::signInLocally;

namespace {

using Calls = std::vector<QString>;

class KYAPNSTest : public ::testing::Test {
protected:
    KYAPNSTest() {
        platform::PushClient::setShared(push);
        KYUserInfo::sharedUserInfo().reset();
        for (const QString& key :
             {KYAPNS::kInitedKey, QStringLiteral("KYLUM_APNS_0"), QStringLiteral("KYLUM_APNS_7")}) {
            UserDefaults::standard().removeObjectForKey(key);
        }
    }
    ~KYAPNSTest() override { resetSignedInApp(); }

    std::shared_ptr<platform::RecordingPushClient> push = std::make_shared<platform::RecordingPushClient>();
};

} // namespace

// With nothing stored the prompt counts as not asked, the tag is missing, and notifications count
// as on.
TEST_F(KYAPNSTest, NothingStoredMeansNotAskedAndOn) {
    EXPECT_EQ(KYAPNS::initStatus(), KYAPNS::NotAsked);
    EXPECT_TRUE(KYAPNS::APNSTag().isMissing());
    EXPECT_TRUE(KYAPNS::notificationOn());

    KYAPNS::inited(true);
    EXPECT_EQ(UserDefaults::standard().objectForKey("KYLUM_APNS_INITED"), Json("1"));
    EXPECT_EQ(KYAPNS::initStatus(), KYAPNS::Accepted);
    KYAPNS::inited(false);
    EXPECT_EQ(KYAPNS::initStatus(), KYAPNS::Declined);
    // A stored number 1, unlike the text "1", reads back as NotAsked.
    UserDefaults::standard().setObject(Json(1), KYAPNS::kInitedKey); // not the text "1"
    EXPECT_EQ(KYAPNS::initStatus(), KYAPNS::NotAsked);

    // Only the text "off" turns the switch off.
    UserDefaults::standard().setObject(Json(false), "KYLUM_APNS_0");
    // A stored false still reads as on; toggleNotification(false) writes the text "off" under the
    // signed-out key, and only then does the switch read off.
    EXPECT_TRUE(KYAPNS::notificationOn());
    KYAPNS::toggleNotification(false);
    EXPECT_EQ(UserDefaults::standard().objectForKey("KYLUM_APNS_0"), Json("off"));
    EXPECT_FALSE(KYAPNS::notificationOn());
}

// Turning the switch off while signed out lands on user 0's key, so user 7 still reads on after
// signing in. Registering writes "on" under user 7's key and asks the client to register;
// unregistering removes all tags and the user's alias before unregistering, and turns user 7's
// switch off.
TEST_F(KYAPNSTest, TheSwitchBelongsToTheSignedInUser) {
    KYAPNS::toggleNotification(false);
    signInLocally({.userID = 7});
    EXPECT_TRUE(KYAPNS::notificationOn());

    KYAPNS::registerNotification();
    EXPECT_EQ(UserDefaults::standard().objectForKey("KYLUM_APNS_7"), Json("on"));
    EXPECT_EQ(push->takeCalls(), (Calls{"registerForRemoteNotifications"}));
    EXPECT_TRUE(KYAPNS::notificationEnable());

    KYAPNS::unregisterNotification();
    EXPECT_EQ(push->takeCalls(),
              (Calls{"removeAllTags", "removeAlias U7 kylum_user", "unregisterForRemoteNotifications"}));
    EXPECT_FALSE(KYAPNS::notificationOn());
    EXPECT_FALSE(KYAPNS::notificationEnable());
    // Signed out, the other switch is still the one set before.
    KYUserInfo::sharedUserInfo().reset();
    EXPECT_FALSE(KYAPNS::notificationOn());
}

// Each case sets the removal's result, calls setPushTagWithGender, and checks that only
// removeAllTags is sent at once; running the scheduler delivers the answer and any tag. In these
// cases gender 2 adds GENDER_M, 1 and 5 add GENDER_F, 0 adds nothing, and a failed removal adds
// nothing.
TEST_F(KYAPNSTest, TheGenderTagFollowsOnlyASuccessfulRemovalOfAllTags) {
    struct Case {
        qint64 gender;
        bool removalFails;
        Calls calls;
    };
    const Case cases[] = {
        {2, false, {"removeAllTags", "addTag GENDER_M"}},
        {1, false, {"removeAllTags", "addTag GENDER_F"}},
        {5, false, {"removeAllTags", "addTag GENDER_F"}},
        {0, false, {"removeAllTags"}},
        {2, true, {"removeAllTags"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gender " << c.gender << (c.removalFails ? ", removal fails" : ""));
        // Set before every case, so a failure from one case does not carry into the next.
        push->setRemoveAllTagsError(c.removalFails ? std::optional<platform::Error>(platform::Error{"push", 1, "no"})
                                                   : std::nullopt);
        KYAPNS::setPushTagWithGender(c.gender);
        // calls() reads without draining, so the later takeCalls still includes this removal.
        EXPECT_EQ(push->calls(), (Calls{"removeAllTags"})); // the tag waits for the answer
        // The client's answer, and what it starts, runs.
        platform::Scheduler::main().runUntilIdle();
        EXPECT_EQ(push->takeCalls(), c.calls);
    }
}

// setPushAlias takes the new ID first, then the old one. In these cases a 0 or -1 ID sends nothing
// for its side, and each alias is U followed by the ID, of type kylum_user.
TEST_F(KYAPNSTest, TheAliasMovesFromTheOldUserToTheNewOne) {
    struct Case {
        qint64 userID;
        qint64 oldUserID;
        Calls calls;
    };
    const Case cases[] = {
        {34, 12, {"removeAlias U12 kylum_user", "addAlias U34 kylum_user"}},
        {0, 34, {"removeAlias U34 kylum_user"}}, // signing out
        {12, 0, {"addAlias U12 kylum_user"}},
        {-1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldUserID << " -> " << c.userID);
        KYAPNS::setPushAlias(c.userID, c.oldUserID);
        EXPECT_EQ(push->takeCalls(), c.calls);
    }
}

// Two notifications far in the future are scheduled; each carries badge 1, its text as body and
// alert, its key mapped to localNotificationName, and its target link under vp. Cancelling by key
// leaves only the other one.
TEST_F(KYAPNSTest, ALocalNotificationCarriesItsTargetAndIsCancelledByItsKey) {
    auto& center = platform::LocalNotificationCenter::shared();
    // Cleared before and after so notifications from other tests do not change the counts.
    center.cancelAll();
    const auto fireDate = platform::Date::fromTimeIntervalSince1970(4102444800); // far ahead
    KYAPNS::registerLocalNotification(fireDate, "上课啦", "lesson", "kylum://course_list");
    KYAPNS::registerLocalNotification(fireDate, "别的", "other", "kylum://home");

    auto scheduled = center.scheduled();
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0].badge, 1);
    EXPECT_EQ(scheduled[0].body, "上课啦");
    EXPECT_EQ(scheduled[0].userInfo, Json::object({{"aps", Json::object({{"alert", "上课啦"}})},
                                                   {"lesson", "localNotificationName"},
                                                   {"vp", "kylum://course_list"}}));

    KYAPNS::cancelLocalNotificationWithKey("lesson");
    scheduled = center.scheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].body, "别的");
    center.cancelAll();
}

} // namespace kyapns_test
