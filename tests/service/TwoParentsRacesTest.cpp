// Two parents acting on one task at the same moment, each through a copy of
// the app's client, against the service program: one of them wins, the
// other hears a refusal, and the store stays whole.

#include "ServiceProgramProcess.h"

#include "api/KYEndpoints.h"
#include "platform/foundation/Date.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/store/ServiceStore.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <optional>
#include <vector>

namespace two_parents_races_test {

using namespace service_program;
using platform::Json;
using testing_support::waitUntil;

namespace {

// Each test runs this many rounds, and SetUp inserts exactly this many tasks, so every round acts
// on a task of its own that no earlier round has touched.
constexpr int kRounds = 100;

// A plain connection to a store the program is not running on.
class StoreFile {
public:
    // Each instance registers its connection under a fresh UUID name, so it never collides with
    // another StoreFile or with Qt's default connection. A failed open is recorded as a test
    // failure without stopping the test, and later queries then fail with their own SQL text.
    explicit StoreFile(const QString& path) : name_(QUuid::createUuid().toString()) {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
    }
    // The database handle is looked up by name here instead of being kept as a member, so no
    // handle held by this class is still alive when removeDatabase runs.
    ~StoreFile() {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Values are bound to the `?` placeholders in order. A prepare or exec failure is reported
    // with the SQL text, and the query is returned either way so callers can step through its
    // rows.
    QSqlQuery query(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery query(QSqlDatabase::database(name_));
        EXPECT_TRUE(query.prepare(sql)) << sql.toStdString();
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        EXPECT_TRUE(query.exec()) << sql.toStdString();
        return query;
    }
    // Returns the first column of the first row, or -1 when there is no row. For example, "SELECT
    // status = 'finished' FROM tasks WHERE id = ?" gives 1 or 0 for an existing task and -1 once
    // the task is deleted.
    qint64 number(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery found = query(sql, values);
        return found.next() ? found.value(0).toLongLong() : -1;
    }

private:
    QString name_;
};

class TwoParentsRacesTest : public ::testing::Test {
protected:
    // A fresh store with the sample family and a hundred more pending tasks
    // of theirs, all the mother's, on a day already begun; then the program
    // on it, and both parents signed in.
    void SetUp() override {
        {
            // Creating the store at the current time makes the sample data. The scope ends the
            // opened store's lifetime before the raw connection and the program open the same
            // file.
            auto opened = ServiceStore::open(storePath, platform::Date::now().timeIntervalSince1970());
            ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        }
        {
            StoreFile store(storePath);
            // Any pending task serves as a model: its family, class and suite are copied into each
            // new row, so the inserts reuse references the sample data already holds.
            const qint64 model = store.number(QStringLiteral("SELECT id FROM tasks WHERE status = 'pending' LIMIT 1"));
            ASSERT_GT(model, 0);
            // Days are counted in seconds, so this is seven days of 86400 s past the earliest
            // scheduled day. For example, a minimum of 1,000,000 gives 1,604,800.
            const qint64 yesterday = store.number(QStringLiteral("SELECT MIN(schedule_day) FROM tasks")) + 7 * 86400;
            for (int i = 0; i < kRounds; ++i) {
                // The bound values follow the placeholders in order: schedule_day, assigned_by,
                // assigned_to, then the model's id in the WHERE clause.
                store.query(
                    QStringLiteral("INSERT INTO tasks (family_id, class_id, suite_id, schedule_day, assigned_by,"
                                   " assigned_to, status, created_at) SELECT family_id, class_id, suite_id,"
                                   " ?, ?, ?, 'pending', created_at FROM tasks WHERE id = ?"),
                    {yesterday, AccountEndpoints::kMotherId, AccountEndpoints::kMotherId, model});
                // last_insert_rowid is per connection, so it reads this insert. Ids are pushed in
                // insertion order, and the first test treats front() and back() as the bounds of
                // the range.
                tasks.push_back(store.number(QStringLiteral("SELECT last_insert_rowid()")));
            }
        }
        // Port 0 lets the system choose a free port. The program is started only after the store
        // is filled and the raw connection is closed.
        ASSERT_TRUE(program.start({"--store", storePath, "--port", "0", "--address", "127.0.0.1", "--access-key",
                                   QString::fromLatin1(kAccessKey), "--client-secret", kClientSecret}))
            << program.output().toStdString();
        mother.emplace(program);
        father.emplace(program);
        // Both parents are signed in before any race, so every request in every round carries
        // valid credentials.
        ASSERT_TRUE(mother->signIn(program, AccountEndpoints::kMotherPhone));
        ASSERT_TRUE(father->signIn(program, AccountEndpoints::kFatherPhone));
    }

    // Both requests on the wire before either answer is read; who goes
    // first alternates with the round.
    std::pair<Json, Json> race(int round, AppClient& one, const QString& onePath,
                               const platform::net::FormParams& oneForm, AppClient& other, const QString& otherPath,
                               const platform::net::FormParams& otherForm) {
        // Each optional stays empty until its own request's callback fires. `first` is always
        // one's answer and `second` always other's, whichever was sent first, so callers can
        // unpack the pair by role.
        std::optional<Json> first;
        std::optional<Json> second;
        const auto sendOne = [&] {
            return one.postLater(onePath, oneForm, [&](const Json& answer) { first = answer; });
        };
        const auto sendOther = [&] {
            return other.postLater(otherPath, otherForm, [&](const Json& answer) { second = answer; });
        };
        // Even rounds send `one` first and odd rounds send `other` first, so over 100 rounds each
        // side leads 50 times. Both subscriptions stay in named variables until after the wait.
        platform::Subscription a = round % 2 == 0 ? sendOne() : sendOther();
        platform::Subscription b = round % 2 == 0 ? sendOther() : sendOne();
        // If either answer does not arrive in time, the expectation fails and that side comes back
        // as an empty Json.
        EXPECT_TRUE(waitUntil([&] { return first && second; }, kWaitMilliseconds));
        return {first.value_or(Json()), second.value_or(Json())};
    }

    // The store once the program has gone: whole, nothing pointing nowhere.
    void expectStoreWhole() {
        // The program must exit with status 0 before the file is opened directly, so the checks
        // see what it left on disk.
        EXPECT_EQ(program.terminate(), 0);
        StoreFile store(storePath);
        QSqlQuery check = store.query(QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(check.next());
        EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
        // foreign_key_check returns one row per broken reference, so having no first row means
        // there are none.
        EXPECT_FALSE(store.query(QStringLiteral("PRAGMA foreign_key_check")).next()) << "no dangling references";
    }

    QString folder = testing_support::makeTestFolder(QStringLiteral("two-parents-races"));
    QString storePath = folder + QStringLiteral("/service.sqlite");
    // These are the ids of the inserted tasks; round r uses tasks[r].
    std::vector<qint64> tasks;
    Program program;
    // Made once the program says where it listens.
    std::optional<AppClient> mother;
    std::optional<AppClient> father;
};

} // namespace

TEST_F(TwoParentsRacesTest, HandOverAgainstDeleteLeavesOneWinnerAndTheStoreWhole) {

    int handedOver = 0;
    int refusedHandOvers = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString id = QString::number(tasks[size_t(round)]);
        const auto [assigned, removed] =
            race(round, *mother, QString::fromLatin1(api::assignTask.path),
                 {{"accompany_task_id", id}, {"assigned_to", QString::number(AccountEndpoints::kFatherId)}}, *father,
                 QString::fromLatin1(api::removeTask.path), {{"accompany_task_id", id}});
        // The delete always wins in the end: the task is gone.
        ASSERT_EQ(removed["code"].intValue(), 0) << removed.dump().toStdString();
        if (assigned["code"].intValue() == 0) {
            ++handedOver;
        } else {
            // Too late: the task had gone, and the mother is told so.
            ++refusedHandOvers;
            EXPECT_FALSE(assigned["msg"].stringValue().isEmpty());
        }
        // Whichever request won, the mother's course home must no longer list this round's task.
        EXPECT_EQ(tasksOf(mother->get(QString::fromLatin1(api::courseHome.path))).count(quint64(tasks[size_t(round)])),
                  0u);
    }
    EXPECT_EQ(handedOver + refusedHandOvers, kRounds);
    expectStoreWhole();
    StoreFile store(storePath);
    // After the program has exited, none of the tasks in the inserted range may remain.
    EXPECT_EQ(store.number(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id >= ? AND id <= ?"),
                           {tasks.front(), tasks.back()}),
              0);
}

TEST_F(TwoParentsRacesTest, FinishAgainstDeleteLeavesEitherOneRecordOrNoTask) {
    // The schedule date is yesterday by the local calendar, formatted as yyyy-MM-dd.
    const QString day = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    std::vector<bool> finished;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString id = QString::number(tasks[size_t(round)]);
        const auto [done, removed] =
            race(round, *mother, QString::fromLatin1(api::completeTask.path),
                 {{"accompany_task_id", id}, {"schedule_date", day}, {"consumed_minutes", "30"}}, *father,
                 QString::fromLatin1(api::removeTask.path), {{"accompany_task_id", id}});
        const bool finishWon = done["code"].intValue() == 0;
        const bool deleteWon = removed["code"].intValue() == 0;
        // Exactly one wins; the other is told why.
        ASSERT_NE(finishWon, deleteWon) << done.dump().toStdString() << removed.dump().toStdString();
        EXPECT_FALSE((finishWon ? removed : done)["msg"].stringValue().isEmpty());
        // The winner of each round is kept so the store can be checked once the program has gone.
        finished.push_back(finishWon);
    }
    expectStoreWhole();
    StoreFile store(storePath);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const qint64 id = tasks[size_t(round)];
        const qint64 records =
            store.number(QStringLiteral("SELECT COUNT(*) FROM finish_records WHERE task_id = ?"), {id});
        if (finished[size_t(round)]) {
            // When the finish won, the comparison yields 1 for a finished task and the task has
            // exactly one record. When the delete won, both the task row and its records are
            // absent.
            EXPECT_EQ(store.number(QStringLiteral("SELECT status = 'finished' FROM tasks WHERE id = ?"), {id}), 1);
            EXPECT_EQ(records, 1);
        } else {
            EXPECT_EQ(store.number(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = ?"), {id}), 0);
            EXPECT_EQ(records, 0);
        }
    }
}

} // namespace two_parents_races_test
