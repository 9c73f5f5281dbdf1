/*
 * Checks the file-backed push client and the recording test double. LocalPushClient keeps its
 * registration, device token, tags and aliases in a state file under its folder and appends one
 * timed JSON line per call to a log. It writes through the shared background writer, and
 * completions come afterwards on the main queue. The tests check the logged call order, that the
 * state survives into a new client on the same folder, that a failed save is reported, and that
 * the recorder lists calls and hands back a configured error.
 */
#include "platform/services/LocalPushClient.h"
#include "platform/testing/RecordingPushClient.h"

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>
#include <vector>

namespace push_client_test {

using namespace platform;

namespace {

// Distinct text, so the test can search the log and state files for it.
constexpr const char* kAppKey = "app-key-that-must-not-be-written";

// Collects completions; each slot stays empty until its answer comes.
struct Answers {
    // The outer optional stays empty until the answer comes; the inner one holds the error, if
    // any.
    std::vector<std::optional<std::optional<Error>>> slots;

    PushClient::Completion next() {
        const size_t index = slots.size();
        slots.emplace_back();
        // The callback captures the slot index rather than a reference, since later emplace_back
        // calls may reallocate the vector.
        return [this, index](std::optional<Error> error) { slots[index] = error; };
    }
    bool allSucceeded() const {
        for (const auto& slot : slots) {
            // An unanswered slot or one holding an error fails the check. With no slots at all,
            // the result is true.
            if (!slot || slot->has_value()) {
                return false;
            }
        }
        return true;
    }
};

QStringList loggedCalls(const QString& path) {
    QStringList calls;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    while (!file.atEnd()) {
        // Each log line must parse as JSON and carry a numeric time. Only the call names are
        // returned, in file order.
        auto line = Json::parse(file.readLine().trimmed());
        EXPECT_TRUE(line.ok());
        EXPECT_TRUE(line.value()["time"].isNumber());
        calls << line.value()["call"].stringValue();
    }
    return calls;
}

} // namespace

TEST(LocalPushClient, KeepsRegistrationAliasesAndTagsAcrossRestartsAndLogsEveryCall) {
    const QString folder = testing_support::makeTestFolder("push") + "/push";
    const QString type = QStringLiteral("app_user");
    QByteArray token;
    {
        LocalPushClient push(folder);
        std::vector<QByteArray> tokens;
        auto registration = push.observeRegistration([&](const QByteArray& t) { tokens.push_back(t); });
        push.start(kAppKey, Json::object({{"remoteNotification", Json::object({{"vp", "home"}})}}));
        push.setAlertEnabled(false);
        push.registerForRemoteNotifications();

        Answers answers;
        push.removeAllTags(answers.next());
        push.addTag("GENDER_M", answers.next());
        push.addAlias("U12", type, answers.next());
        push.removeAlias("U12", type, answers.next());
        push.addAlias("U34", type, answers.next());
        // The call is still made and logged, as the second removeAllTags in the expected log
        // shows.
        push.removeAllTags(nullptr); // nobody listening is fine
        push.addTag("GENDER_F", answers.next());
        push.handleReceived(Json::object({{"aps", Json::object({{"alert", "hi"}})}}));
        push.handleClicked(Json::object({{"vp", "home"}}));

        // Answers come later on the main queue, never inside the call.
        EXPECT_TRUE(tokens.empty());
        EXPECT_FALSE(answers.slots.front().has_value());
        // Answered once the state is on the disk.
        BackgroundWriter::shared().waitUntilIdle();
        Scheduler::main().runUntilIdle();
        EXPECT_TRUE(answers.allSucceeded());
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens.front().size(), LocalPushClient::kDeviceTokenBytes);
        token = tokens.front();

        EXPECT_EQ(loggedCalls(push.logPath()),
                  (QStringList{"start", "setAlertEnabled", "registerForRemoteNotifications", "removeAllTags", "addTag",
                               "addAlias", "removeAlias", "addAlias", "removeAllTags", "addTag", "handleReceived",
                               "handleClicked"}));
        // Neither file may contain the app key passed to start().
        for (const QString& path : {push.logPath(), push.statePath()}) {
            EXPECT_FALSE(files::read(path).value().contains(kAppKey)) << path.toStdString();
        }
    }

    // As after a restart of the app.
    LocalPushClient push(folder);
    EXPECT_TRUE(push.isRegistered());
    EXPECT_EQ(push.deviceToken(), token);
    // Traced: removeAllTags between GENDER_M and GENDER_F leaves only GENDER_F, and U12 added then
    // removed leaves only U34.
    EXPECT_EQ(push.tags(), QStringList{"GENDER_F"});
    EXPECT_EQ(push.aliases(type), QStringList{"U34"});
    push.unregisterForRemoteNotifications();
    // A client created right after unregistering finds itself no longer registered.
    EXPECT_FALSE(LocalPushClient(folder).isRegistered());
}

TEST(LocalPushClient, AStateThatCannotBeSavedIsReportedAsAnError) {
    // A file where the client's folder should be.
    const QString blocked = testing_support::makeTestFolder("push") + "/push";
    // A plain file at the folder's path makes saving impossible.
    ASSERT_TRUE(files::writeAtomically(blocked, "not a folder").ok());
    LocalPushClient push(blocked);
    std::optional<std::optional<Error>> answer;
    push.addTag("GENDER_M", [&](std::optional<Error> error) { answer = error; });
    Scheduler::main().runUntilIdle();
    ASSERT_TRUE(answer.has_value());
    // The inner optional holds an Error, so the failed save reaches the caller instead of passing
    // as success.
    EXPECT_TRUE(answer->has_value());
}

TEST(RecordingPushClient, RecordsCallsAndFailsRemovingTagsWhenTold) {
    RecordingPushClient push;
    // Code 7 must come back to the removeAllTags completion unchanged.
    push.setRemoveAllTagsError(Error{"Push", 7, "refused"});
    std::optional<std::optional<Error>> removed;
    push.removeAllTags([&](std::optional<Error> error) { removed = error; });
    push.addAlias("U12", QStringLiteral("app_user"), nullptr);
    push.handleClicked(Json::object({{"vp", "home"}}));
    Scheduler::main().runUntilIdle();

    ASSERT_TRUE(removed.has_value());
    ASSERT_TRUE(removed->has_value());
    EXPECT_EQ((*removed)->code, 7);
    // Each recorded call is its name followed by its string arguments, separated by spaces. A call
    // with a null completion is recorded too.
    EXPECT_EQ(push.takeCalls(), (std::vector<QString>{"removeAllTags", "addAlias U12 app_user", "handleClicked"}));
    ASSERT_EQ(push.clicked().size(), 1u);
    EXPECT_EQ(push.clicked().front()["vp"].stringValue(), "home");
}

} // namespace push_client_test
