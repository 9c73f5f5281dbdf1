/*
 * Tests RememberingSecretStore wrapped around an in-memory keyring that answers after a set delay
 * and either accepts or refuses. Time moves only through Scheduler::main(): advance moves the
 * clock and runs what falls due, while runUntilIdle runs what is pending. SecretAnswers logs each
 * callback as its label followed by the outcome. A refusal is remembered in a marker file written
 * through BackgroundWriter, so the tests wait for that writer before they look for the file, and
 * while the marker exists a new store does not ask the keyring at all.
 */
#include "platform/security/RememberingSecretStore.h"

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Scheduler.h"
#include "tests/platform/security/SecretAnswers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace remembering_secret_store_test {

using platform::BackgroundWriter;
using platform::MemorySecretStore;
using platform::RememberingSecretStore;
using platform::Scheduler;
using testing_support::SecretAnswers;
using Status = platform::SecretStore::Status;

namespace {

// How long callers wait for the keyring here.
constexpr double kAnswerSeconds = 3;

// Gives a marker path inside a test folder named by the caller, so tests using different names use
// different markers.
QString markerIn(const QString& name) {
    return testing_support::makeTestFolder(name) + "/keyring-declined";
}

} // namespace

TEST(RememberingSecretStore, AKeyringThatRefusesIsAskedOnceAndNotAgainInThisRunOrTheNext) {
    const QString marker = markerIn("refused");
    // The person cancels the keyring's prompt after a second.
    auto keyring = std::make_shared<MemorySecretStore>(false, 1.0);
    SecretAnswers answers;
    {
        // Callers wait up to three seconds while this keyring answers after one, so the refusal
        // arrives first.
        RememberingSecretStore store(keyring, marker, kAnswerSeconds);
        EXPECT_FALSE(store.declined());
        store.write("tokens", "one", answers.done("write"));
        store.write("tokens", "two", answers.done("write"));
        store.remove("tokens", answers.done("remove"));
        store.read("tokens", answers.readDone("read"));
        // Only the first write reaches the keyring; the other three calls wait behind its prompt.
        EXPECT_EQ(keyring->asked(), 1) << "one prompt at a time";
        // After one second the keyring refuses, and all four waiting callers get no-keyring in the
        // order they called.
        Scheduler::main().advance(1.0);
        EXPECT_EQ(answers.log, (std::vector<QString>{"write no-keyring", "write no-keyring", "remove no-keyring",
                                                     "read no-keyring"}));
        EXPECT_TRUE(store.declined());
        // The marker is written by the background writer, so it can only be seen once that writer
        // is idle.
        BackgroundWriter::shared().waitUntilIdle();
        EXPECT_TRUE(QFileInfo::exists(marker));

        // Once the store has declined, a call is answered on a later scheduler run and never
        // inside the call itself.
        store.write("tokens", "three", answers.done("later"));
        EXPECT_EQ(answers.log.size(), 4u) << "never answered inside the call";
        Scheduler::main().runUntilIdle();
        EXPECT_EQ(answers.log.back(), "later no-keyring");
        EXPECT_EQ(store.readSynchronously("tokens").status, Status::NoKeyring);
        EXPECT_EQ(keyring->asked(), 1);
    }
    // The mask 0077 selects the group and other bits, and the marker must have none of them.
    EXPECT_EQ(QFile::permissions(marker) & 0077, 0) << "owner-only";

    // The next start: a keyring that would answer now is still not asked.
    auto nextKeyring = std::make_shared<MemorySecretStore>();
    nextKeyring->setEntries({{"tokens", "old"}});
    {
        RememberingSecretStore store(nextKeyring, marker, kAnswerSeconds);
        EXPECT_TRUE(store.declined());
        EXPECT_EQ(store.readSynchronously("tokens").status, Status::NoKeyring);
        store.write("tokens", "four", answers.done("next run"));
        Scheduler::main().runUntilIdle();
        EXPECT_EQ(answers.log.back(), "next run no-keyring");
        EXPECT_EQ(nextKeyring->asked(), 0);
    }

    // Without the marker it is asked again.
    ASSERT_TRUE(QFile::remove(marker));
    // With the marker gone, a new store reaches the keyring and reads the entry it holds.
    RememberingSecretStore store(nextKeyring, marker, kAnswerSeconds);
    EXPECT_EQ(store.readSynchronously("tokens").secret, "old");
    store.write("tokens", "five", answers.done("asked again"));
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(answers.log.back(), "asked again ok");
}

TEST(RememberingSecretStore, APromptLeftOpenAnswersCallersInTimeAndAsksNothingMoreUntilItIsAnswered) {
    struct Case {
        const char* name;
        bool accepted; // what the person finally does with the prompt
    };
    for (const Case& c : {Case{"accepted", true}, Case{"cancelled", false}}) {
        SCOPED_TRACE(c.name);
        const QString marker = markerIn(c.name);
        // The person reads the prompt for ten seconds.
        auto keyring = std::make_shared<MemorySecretStore>(c.accepted, 10.0);
        RememberingSecretStore store(keyring, marker, kAnswerSeconds);
        SecretAnswers answers;
        const double start = Scheduler::main().now();
        store.write("tokens", "one", answers.done("first"));
        store.write("tokens", "two", answers.done("queued"));
        Scheduler::main().advance(kAnswerSeconds);
        EXPECT_EQ(answers.log, (std::vector<QString>{"first no-keyring", "queued no-keyring"}));

        // While the prompt is up, calls are answered at once and go nowhere.
        store.remove("tokens", answers.done("meanwhile"));
        EXPECT_EQ(store.readSynchronously("tokens").status, Status::NoKeyring);
        Scheduler::main().runUntilIdle();
        EXPECT_EQ(answers.log.back(), "meanwhile no-keyring");
        EXPECT_EQ(keyring->asked(), 1);

        // Advances to exactly ten seconds after start, however far the steps above moved the
        // clock, so the prompt gets its answer.
        Scheduler::main().advance(start + 10 - Scheduler::main().now());
        EXPECT_EQ(keyring->unanswered(), 0);
        EXPECT_EQ(store.declined(), !c.accepted);
        BackgroundWriter::shared().waitUntilIdle();
        EXPECT_EQ(QFileInfo::exists(marker), !c.accepted);
        // Accepted, the late write landed (the one that waited never went)
        // and the keyring is asked again; cancelled, it is not.
        store.write("tokens", "three", answers.done("after"));
        Scheduler::main().runUntilIdle();
        // Accepted, the count reaches 2 because the "after" write is sent; cancelled, it stays at
        // 1.
        EXPECT_EQ(keyring->asked(), c.accepted ? 2 : 1);
        if (c.accepted) {
            // The keyring holds "one", the value of the write that opened the prompt.
            EXPECT_EQ(keyring->entries().at("tokens"), "one");
        } else {
            EXPECT_EQ(answers.log.back(), "after no-keyring");
        }
    }
}

TEST(RememberingSecretStore, AWorkingKeyringGetsEveryOperationInOrderOneAtATime) {
    // Each keyring answer takes half a second.
    auto keyring = std::make_shared<MemorySecretStore>(true, 0.5);
    RememberingSecretStore store(keyring, markerIn("working"), kAnswerSeconds);
    SecretAnswers answers;
    store.write("a", "one", answers.done("write"));
    store.write("a", "two", answers.done("write"));
    store.read("a", answers.readDone("read"));
    store.remove("b", answers.done("remove b"));
    // Only one operation is with the keyring at a time; the other three wait their turn.
    EXPECT_EQ(keyring->asked(), 1);
    // A read that waits sees what is still waiting its turn too.
    EXPECT_EQ(store.readSynchronously("a").secret, "two");
    EXPECT_EQ(store.readSynchronously("b").status, Status::NotFound);
    // Four operations at half a second each are all done within the two seconds advanced.
    Scheduler::main().advance(2.0);
    EXPECT_EQ(answers.log, (std::vector<QString>{"write ok", "write ok", "read ok two", "remove b not-found"}));
    EXPECT_EQ(keyring->asked(), 4 + 2);
    EXPECT_FALSE(store.declined());

    // Answers of a store that is gone are dropped.
    auto gone = std::make_unique<RememberingSecretStore>(keyring, markerIn("gone"), kAnswerSeconds);
    gone->write("a", "three", answers.done("gone"));
    gone->write("a", "four", answers.done("gone"));
    // The store is destroyed before its answers are due, so both are dropped and the log keeps its
    // four entries.
    gone.reset();
    Scheduler::main().advance(kAnswerSeconds * 2);
    EXPECT_EQ(answers.log.size(), 4u);
}

} // namespace remembering_secret_store_test
