// A harness rather than a timed test: it starts a writer process over one
// store 200 times, kills it (SIGKILL) while it writes, and checks after
// each kill that the store opens, is intact, and holds one whole
// generation of the writer's writes, never half of one, and never less
// than the writer had reported committed. The writer is
// tests/tools/StoreBurstWriter.cpp.

#include "service/accounts/AccountEndpoints.h"
#include "service/store/ServiceStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace store_kill_harness_test {

namespace {

constexpr int kKills = 200;
constexpr int kLanes = 4;
constexpr double kSeedTime = 1'797'436'800; // as the writer seeds
constexpr quint64 kFirstTask = 1;
constexpr quint64 kSeries = 6;
constexpr quint64 kClasses[] = {121, 122, 123};
// Blocking reads of the writer's output give up after this long (scaled):
// a writer that stopped talking is a failure, not a wait.
constexpr int kReadTimeoutMilliseconds = 20000;

// The writer's output so far: its last committed generation, or -1 before
// it said it was ready.
class WriterOutput {
public:
    explicit WriterOutput(QProcess& process) : process_(process) {}

    // Reads until `lines` generation lines have come after "ready".
    bool readUntil(int lines) {
        while (!ready_ || seen_ < lines) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith("ready ")) {
                    ready_ = true;
                    last_ = line.mid(6).toLongLong();
                } else {
                    last_ = line.toLongLong();
                    ++seen_;
                }
            }
            if (ready_ && seen_ >= lines) {
                break;
            }
            if (!process_.waitForReadyRead(testing_support::scaledMilliseconds(kReadTimeoutMilliseconds))) {
                return false;
            }
        }
        return true;
    }
    qint64 lastCommitted() const { return last_; }

private:
    QProcess& process_;
    bool ready_ = false;
    int seen_ = 0;
    qint64 last_ = -1;
};

// One store and the floor of its generations.
struct Lane {
    QString path;
    qint64 floor = 0;
    int killedMidway = 0;
};

void checkAfterKill(Lane& lane, int round) {
    auto opened = ServiceStore::open(lane.path, kSeedTime);
    ASSERT_TRUE(opened.ok()) << "round " << round << ": " << opened.error().message.toStdString();
    const ServiceStore& store = **opened;
    ASSERT_TRUE(store.isIntact()) << round;
    const qint64 generation = store.note(QStringLiteral("burst_generation")).toLongLong();
    ASSERT_GE(generation, lane.floor) << "round " << round << ": a reported commit was lost";
    lane.floor = generation;
    const bool odd = generation % 2 != 0;
    for (const quint64 classId : kClasses) {
        ASSERT_EQ(store.courses().isCollected(AccountEndpoints::kMotherId, classId, kSeries), odd)
            << "round " << round << ", generation " << generation << ", class " << classId;
    }
    ASSERT_EQ(store.plan().task(kFirstTask)->assignedTo,
              odd ? AccountEndpoints::kFatherId : AccountEndpoints::kMotherId)
        << "round " << round << ", generation " << generation;
}

} // namespace

// The kills are spread over a few stores whose writers run side by side,
// which keeps the harness's run short without fewer kills.
TEST(StoreKillHarness, AKilledWriterLeavesAWholeGenerationEveryTime) {
    const QString folder = testing_support::makeTestFolder(QStringLiteral("store-kills"));
    std::vector<Lane> lanes(kLanes);
    for (int i = 0; i < kLanes; ++i) {
        lanes[i].path = folder + QStringLiteral("/service-%1.sqlite").arg(i);
    }
    for (int round = 0; round < kKills / kLanes; ++round) {
        std::vector<std::unique_ptr<QProcess>> writers;
        for (const Lane& lane : lanes) {
            auto writer = std::make_unique<QProcess>();
            writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer->start(QStringLiteral(KYLUM_STORE_BURST_WRITER), {lane.path});
            ASSERT_TRUE(writer->waitForStarted()) << round;
            writers.push_back(std::move(writer));
        }
        for (int i = 0; i < kLanes; ++i) {
            // A round in ten is killed as the writers start (the first one
            // while they may be creating their stores); the others after 0
            // to 3 commits, taking turns so that every store sees each
            // count (one that only ever died at once would never be
            // written, whatever the store did).
            const int commits = (round + i) % 4;
            if (round % 10 != 0) {
                WriterOutput output(*writers[i]);
                ASSERT_TRUE(output.readUntil(commits)) << "round " << round << ": a writer stopped";
                lanes[i].floor = std::max(lanes[i].floor, output.lastCommitted());
            }
            writers[i]->kill();
            ASSERT_TRUE(writers[i]->waitForFinished()) << round;
            lanes[i].killedMidway += writers[i]->exitStatus() == QProcess::CrashExit ? 1 : 0;
            checkAfterKill(lanes[i], round);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
    for (const Lane& lane : lanes) {
        EXPECT_GT(lane.floor, 0) << "the writer got to write";
        EXPECT_EQ(lane.killedMidway, kKills / kLanes) << "every round ended by the kill";
    }
}

} // namespace store_kill_harness_test
