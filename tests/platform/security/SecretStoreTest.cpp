/*
 * Checks the in-memory secret store against its asynchronous contract: calls are only queued, and
 * their effects and answers arrive later on the main scheduler queue, in call order. The tests
 * drive time through Scheduler::main(), either draining it with runUntilIdle() or stepping its
 * clock with advance(). Answers are recorded through SecretAnswers. The tests also cover a
 * synchronous read that sees queued work, a slow store, a missing keyring and a store destroyed
 * before it answers.
 */
#include "platform/security/SecretStore.h"

#include "platform/foundation/Scheduler.h"
#include "tests/platform/security/SecretAnswers.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <vector>

namespace secret_store_test {

using platform::MemorySecretStore;
using platform::Scheduler;
using platform::SecretStore;
using Status = platform::SecretStore::Status;

namespace {

using testing_support::SecretAnswers;

TEST(MemorySecretStore, AnswersLaterOnTheMainQueueInTheOrderOfTheCalls) {
    MemorySecretStore store;
    SecretAnswers answers;
    store.read("a", answers.readDone("read"));
    store.write("a", "one", answers.done("write"));
    store.write("a", "two", answers.done("write"));
    // The value for b is two bytes, the first of them a zero byte, so a value with an embedded NUL
    // must survive the store.
    store.write("b", QByteArray("\0x", 2), answers.done("write b"));
    store.read("a", answers.readDone("read"));
    store.remove("a", answers.done("remove"));
    store.remove("a", answers.done("remove"));
    store.read("a", answers.readDone("read"));
    store.write("c", "three", nullptr); // nobody waits for this one

    // Nothing answers, nor takes effect, inside a call.
    EXPECT_TRUE(answers.log.empty());
    EXPECT_TRUE(store.entries().empty());
    // Nine operations are pending, counting the write with a null callback, so the count covers
    // queued operations and not only those with someone waiting.
    EXPECT_EQ(store.unanswered(), 9);
    Scheduler::main().runUntilIdle();
    // Traced: the first read finds nothing; the second write replaces one with two; the first
    // remove succeeds and the second finds nothing; the write to c adds no line.
    EXPECT_EQ(answers.log, (std::vector<QString>{"read not-found", "write ok", "write ok", "write b ok", "read ok two",
                                                 "remove ok", "remove not-found", "read not-found"}));
    EXPECT_EQ(store.unanswered(), 0);
    // b and c remain: a was removed, and c was written even though nobody waited for its answer.
    EXPECT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(store.entries().at("b"), QByteArray("\0x", 2));

    // A read that waits sees every operation started before it, answered or not.
    store.write("d", "four", nullptr);
    store.remove("b", nullptr);
    // The read answers as if the queued write of d and removal of b had already run, while
    // entries() keeps showing b until the queue is drained.
    const auto now = store.readSynchronously("d");
    EXPECT_EQ(now.status, Status::Ok);
    EXPECT_EQ(now.secret, "four");
    EXPECT_EQ(store.readSynchronously("b").status, Status::NotFound);
    EXPECT_EQ(store.entries().count("b"), 1u);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(store.entries().count("b"), 0u);
}

TEST(MemorySecretStore, ASlowStoreAnswersOneOperationAtATime) {
    // Each answer takes 2 simulated seconds. The second write, made at t=1, starts only when the
    // first answers at t=2, so it answers at t=4.
    MemorySecretStore store(true, 2.0);
    SecretAnswers answers;
    store.write("a", "one", answers.done("first"));
    Scheduler::main().advance(1.0);
    store.write("a", "two", answers.done("second"));
    Scheduler::main().advance(0.9);
    EXPECT_TRUE(answers.log.empty());
    Scheduler::main().advance(0.1); // 2 s after the first call
    EXPECT_EQ(answers.log, std::vector<QString>{"first ok"});
    Scheduler::main().advance(1.9);
    EXPECT_EQ(answers.log.size(), 1u) << "the second waits for the first, then takes its own time";
    Scheduler::main().advance(0.1);
    EXPECT_EQ(answers.log, (std::vector<QString>{"first ok", "second ok"}));

    // With nothing waiting, an answer takes its time from the call.
    Scheduler::main().advance(10);
    store.remove("a", answers.done("third"));
    Scheduler::main().advance(2.0);
    EXPECT_EQ(answers.log.back(), "third ok");
}

TEST(MemorySecretStore, WithoutAKeyringEveryCallSaysSoAndNothingIsKept) {
    MemorySecretStore store(false);
    SecretAnswers answers;
    store.write("a", "one", answers.done("write"));
    store.read("a", answers.readDone("read"));
    store.remove("a", answers.done("remove"));
    EXPECT_EQ(store.readSynchronously("a").status, Status::NoKeyring);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(answers.log, (std::vector<QString>{"write no-keyring", "read no-keyring", "remove no-keyring"}));
    EXPECT_TRUE(store.entries().empty());

    // A keyring that comes back answers again; it never saw the write.
    store.setAvailable(true);
    store.read("a", answers.readDone("read"));
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(answers.log.back(), "read not-found");

    // What counts is whether it answers: one that goes away with an
    // operation on its way refuses it.
    store.write("a", "one", answers.done("write"));
    // The write was queued while the keyring was there, but it answers after the keyring is gone,
    // so it fails.
    store.setAvailable(false);
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(answers.log.back(), "write no-keyring");
    EXPECT_TRUE(store.entries().empty());
}

TEST(MemorySecretStore, AnswersOfAStoreThatIsGoneAreDropped) {
    SecretAnswers answers;
    {
        // The answer's callback captures answers, which outlives the store, so the queued answer
        // must be discarded once the store is destroyed.
        MemorySecretStore store;
        store.write("a", "one", answers.done("write"));
    }
    Scheduler::main().runUntilIdle();
    EXPECT_TRUE(answers.log.empty());
}

} // namespace

} // namespace secret_store_test
