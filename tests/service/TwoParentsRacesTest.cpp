// Two parents acting on one task at the same moment, each through a copy of
// the app's client, against the service program: one of them wins, the
// other hears a refusal, and the store stays whole.

#include "ServiceProgramProcess.h"

#include "platform/foundation/Date.h"
#include "service/AccountEndpoints.h"
#include "service/ServiceStore.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <optional>
#include <vector>

using namespace service_program;
using platform::Json;
using testing_support::waitUntil;

namespace {

constexpr int kRounds = 100;

// A plain connection to a store the program is not running on.
class StoreFile {
public:
    explicit StoreFile(const QString& path) : name_(QUuid::createUuid().toString()) {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
    }
    ~StoreFile() {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlQuery query(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery query(QSqlDatabase::database(name_));
        EXPECT_TRUE(query.prepare(sql)) << sql.toStdString();
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        EXPECT_TRUE(query.exec()) << sql.toStdString();
        return query;
    }
    qint64 number(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery found = query(sql, values);
        return found.next() ? found.value(0).toLongLong() : -1;
    }

private:
    QString name_;
};

class TwoParentsRacesTest : public ::testing::Test {
protected:
    QString folder = testing_support::makeTestFolder(QStringLiteral("two-parents-races"));
    QString storePath = folder + QStringLiteral("/service.sqlite");
};

} // namespace

TEST_F(TwoParentsRacesTest, HandOverAgainstDeleteLeavesOneWinnerAndTheStoreWhole) {
    // A fresh store with the sample family, and a hundred pending tasks of
    // theirs to fight over, all the mother's.
    std::vector<qint64> tasks;
    {
        auto opened = ServiceStore::open(storePath, platform::Date::now().timeIntervalSince1970());
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    }
    {
        StoreFile store(storePath);
        const qint64 model = store.number(QStringLiteral("SELECT id FROM tasks WHERE status = 'pending' LIMIT 1"));
        ASSERT_GT(model, 0);
        for (int i = 0; i < kRounds; ++i) {
            store.query(QStringLiteral("INSERT INTO tasks (family_id, class_id, suite_id, schedule_day, assigned_by,"
                                       " assigned_to, status, created_at) SELECT family_id, class_id, suite_id,"
                                       " schedule_day, ?, ?, 'pending', created_at FROM tasks WHERE id = ?"),
                        {AccountEndpoints::kMotherId, AccountEndpoints::kMotherId, model});
            tasks.push_back(store.number(QStringLiteral("SELECT last_insert_rowid()")));
        }
    }

    Program program;
    ASSERT_TRUE(program.start({"--store", storePath, "--port", "0", "--address", "127.0.0.1", "--access-key",
                               QString::fromLatin1(kAccessKey), "--client-secret", kClientSecret}))
        << program.output().toStdString();
    AppClient mother(program);
    AppClient father(program);
    ASSERT_TRUE(mother.signIn(program, AccountEndpoints::kMotherPhone));
    ASSERT_TRUE(father.signIn(program, AccountEndpoints::kFatherPhone));

    int handedOver = 0;
    int refusedHandOvers = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString id = QString::number(tasks[size_t(round)]);
        std::optional<Json> assigned;
        std::optional<Json> removed;
        const auto assign = [&] {
            return mother.postLater(QStringLiteral("/api/course/assign_task"),
                                    {{"accompany_task_id", id}, {"assigned_to", QString::number(AccountEndpoints::kFatherId)}},
                                    [&](const Json& answer) { assigned = answer; });
        };
        const auto remove = [&] {
            return father.postLater(QStringLiteral("/api/course/remove_task"), {{"accompany_task_id", id}},
                                    [&](const Json& answer) { removed = answer; });
        };
        // Both on the wire before either answer is read; who goes first
        // alternates.
        platform::Subscription first = round % 2 == 0 ? assign() : remove();
        platform::Subscription second = round % 2 == 0 ? remove() : assign();
        ASSERT_TRUE(waitUntil([&] { return assigned && removed; }, kWaitMilliseconds));
        // The delete always wins in the end: the task is gone.
        ASSERT_EQ((*removed)["code"].intValue(), 0) << removed->dump().toStdString();
        const int assignCode = (*assigned)["code"].intValue();
        if (assignCode == 0) {
            ++handedOver;
        } else {
            // Too late: the task had gone, and the mother is told so.
            ++refusedHandOvers;
            EXPECT_FALSE((*assigned)["msg"].stringValue().isEmpty());
        }
        EXPECT_EQ(tasksOf(mother.get(QStringLiteral("/api/course/home"))).count(quint64(tasks[size_t(round)])), 0u);
    }
    EXPECT_EQ(handedOver + refusedHandOvers, kRounds);
    EXPECT_EQ(program.terminate(), 0);

    StoreFile store(storePath);
    EXPECT_EQ(store.query(QStringLiteral("PRAGMA integrity_check")).next(), true);
    QSqlQuery check = store.query(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
    EXPECT_EQ(store.number(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id >= ? AND id <= ?"),
                           {tasks.front(), tasks.back()}),
              0);
    EXPECT_EQ(store.number(QStringLiteral("PRAGMA foreign_key_check")), -1) << "no dangling references";
}
