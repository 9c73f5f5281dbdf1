/*
 * Keeps the service's data in one SQLite file, reached through a Qt connection named for each
 * store, and turns its rows into the JSON the API returns. open makes the folder and file
 * owner-only and opens the connection. It then sets the journal and foreign keys in configure,
 * runs each missing schema step with its seed data in migrate, and makes the pictures folder; a
 * store is handed out only when all of these succeed. Every write goes through transaction, which
 * nests: inner calls run their work and record a failure, and the outermost call commits or rolls
 * back. Readers share courseObject as the shape of a series or class and add content items, tags,
 * collections and finish records to it.
 */
#include "service/ServiceStore.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Files.h"
#include "service/SampleFamily.h"
#include "service/SqlStatements.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Error;
using platform::Json;
using platform::Result;

namespace {

const QString kDomain = QStringLiteral("ServiceStore");
const QString kDriver = QStringLiteral("QSQLITE");
// The file name also names the pictures folder: "service.sqlite" gets "service-pictures" beside
// it.
const QString kFileName = QStringLiteral("service.sqlite");
// Waits this long for a lock another connection holds before failing.
constexpr int kBusyTimeoutMilliseconds = 5000;

// Every error of the store has code 0 and the store's domain; only the message tells them apart.
Error storeError(const QString& message) {
    return Error{kDomain, 0, message};
}

// Each migration step brings the schema to its version. Steps are only
// ever added: a step that shipped never changes.
const std::vector<QStringList>& migrationSteps() {
    // steps[i] takes the schema from version i to i + 1, and migrate writes i + 1 into
    // user_version once it has run; the step count is the newest version this code knows.
    static const std::vector<QStringList> steps = {
        // 1: the course and planning side of the family.
        {
            QStringLiteral("CREATE TABLE notes (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE families (id INTEGER PRIMARY KEY, baby_status TEXT, baby_gender TEXT,"
                           " baby_birthday INTEGER)"),
            QStringLiteral("CREATE TABLE members (user_id INTEGER PRIMARY KEY,"
                           " family_id INTEGER NOT NULL REFERENCES families(id) ON DELETE CASCADE,"
                           " role TEXT NOT NULL CHECK (role IN ('mother', 'father')),"
                           " UNIQUE (family_id, role))"),
            QStringLiteral("CREATE TABLE pictures (uuid TEXT PRIMARY KEY, width INTEGER NOT NULL,"
                           " height INTEGER NOT NULL, hue INTEGER NOT NULL, motif TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE series (id INTEGER PRIMARY KEY, name TEXT NOT NULL, expert TEXT,"
                           " player_role TEXT, picture_uuid TEXT, list_picture_uuid TEXT, share_picture_uuid TEXT,"
                           " recommended INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL,"
                           " share_url TEXT)"),
            QStringLiteral("CREATE TABLE series_tags (series_id INTEGER NOT NULL REFERENCES series(id) ON DELETE CASCADE,"
                           " position INTEGER NOT NULL, display_value TEXT NOT NULL,"
                           " PRIMARY KEY (series_id, position))"),
            QStringLiteral("CREATE TABLE guides (id INTEGER PRIMARY KEY,"
                           " suite_id INTEGER NOT NULL UNIQUE REFERENCES series(id) ON DELETE CASCADE,"
                           " name TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE classes (id INTEGER PRIMARY KEY,"
                           " suite_id INTEGER REFERENCES series(id) ON DELETE SET NULL, rank INTEGER,"
                           " course_pre TEXT, name TEXT NOT NULL, duration INTEGER NOT NULL, player_role TEXT,"
                           " video_id INTEGER NOT NULL DEFAULT 0, resource_url TEXT, cover_uuid TEXT,"
                           " picture_uuid TEXT, list_picture_uuid TEXT, share_picture_uuid TEXT,"
                           " studied_num INTEGER NOT NULL DEFAULT 0, share_url TEXT)"),
            QStringLiteral("CREATE INDEX classes_by_series ON classes (suite_id, rank)"),
            // The structured items of a page: a series' summary, a class's
            // body and its sections, a guide's body.
            QStringLiteral("CREATE TABLE content_items (owner TEXT NOT NULL CHECK (owner IN ('series', 'class', 'guide')),"
                           " owner_id INTEGER NOT NULL, section TEXT NOT NULL, position INTEGER NOT NULL,"
                           " content_type TEXT NOT NULL, content TEXT, hyperlink TEXT, pic_width INTEGER,"
                           " pic_height INTEGER, duration INTEGER, resource_name TEXT, cover TEXT,"
                           " PRIMARY KEY (owner, owner_id, section, position))"),
            QStringLiteral("CREATE TABLE photo_albums (class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,"
                           " position INTEGER NOT NULL, photo_uuid TEXT NOT NULL, photo_desc TEXT,"
                           " PRIMARY KEY (class_id, position))"),
            // A series: its own id and series 0; a class: its id and series.
            QStringLiteral("CREATE TABLE collections (user_id INTEGER NOT NULL, course_id INTEGER NOT NULL,"
                           " suite_id INTEGER NOT NULL DEFAULT 0, collected_at REAL NOT NULL,"
                           " PRIMARY KEY (user_id, course_id, suite_id))"),
            QStringLiteral("CREATE INDEX collections_by_time ON collections (user_id, collected_at)"),
            QStringLiteral("CREATE TABLE tasks (id INTEGER PRIMARY KEY,"
                           " family_id INTEGER NOT NULL REFERENCES families(id) ON DELETE CASCADE,"
                           " class_id INTEGER NOT NULL REFERENCES classes(id), suite_id INTEGER NOT NULL DEFAULT 0,"
                           " schedule_day INTEGER NOT NULL, assigned_by INTEGER NOT NULL,"
                           " assigned_to INTEGER NOT NULL,"
                           " status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'finished')),"
                           " created_at REAL NOT NULL)"),
            QStringLiteral("CREATE INDEX tasks_by_day ON tasks (family_id, schedule_day)"),
            QStringLiteral("CREATE INDEX tasks_by_doer ON tasks (assigned_to, schedule_day)"),
            // A record outlives its task: "done" stays done.
            QStringLiteral("CREATE TABLE finish_records (id INTEGER PRIMARY KEY,"
                           " task_id INTEGER REFERENCES tasks(id) ON DELETE SET NULL,"
                           " class_id INTEGER NOT NULL REFERENCES classes(id), suite_id INTEGER NOT NULL DEFAULT 0,"
                           " user_id INTEGER NOT NULL, schedule_day INTEGER NOT NULL,"
                           " consumed_minutes INTEGER NOT NULL, text_log TEXT, image_log TEXT,"
                           " finished_at REAL NOT NULL)"),
            QStringLiteral("CREATE INDEX finish_records_by_user ON finish_records (user_id, schedule_day)"),
            QStringLiteral("CREATE INDEX finish_records_by_class ON finish_records (class_id)"),
            QStringLiteral("CREATE TABLE messages (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,"
                           " body TEXT NOT NULL, sent_at REAL NOT NULL, read INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE INDEX messages_by_user ON messages (user_id, read)"),
        },
        // 2: what a class page shows beyond its items: the recordings and
        // videos the service serves, and the parents who learnt a class.
        {
            QStringLiteral("CREATE TABLE media (name TEXT PRIMARY KEY,"
                           " kind TEXT NOT NULL CHECK (kind IN ('voice', 'video')), seconds INTEGER NOT NULL,"
                           " content_type TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE class_learners (class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,"
                           " position INTEGER NOT NULL, picture_uuid TEXT NOT NULL,"
                           " PRIMARY KEY (class_id, position))"),
        },
        // 3: the accounts, kept with the family they belong to. An id is
        // never given twice (AUTOINCREMENT), tokens are kept only as their
        // SHA-256.
        {
            QStringLiteral("CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, phone TEXT NOT NULL UNIQUE,"
                           " name TEXT NOT NULL, avatar TEXT NOT NULL DEFAULT '',"
                           " gender TEXT NOT NULL DEFAULT 'unknown', filled_up_profile INTEGER NOT NULL DEFAULT 0,"
                           " spouse_id INTEGER NOT NULL DEFAULT 0, baby_status TEXT NOT NULL DEFAULT '',"
                           " baby_gender TEXT NOT NULL DEFAULT '', baby_birthday INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE TABLE social_accounts (oauth_type TEXT NOT NULL, account_id TEXT NOT NULL,"
                           " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
                           " PRIMARY KEY (oauth_type, account_id))"),
            QStringLiteral("CREATE TABLE temp_tokens (token_hash TEXT PRIMARY KEY, oauth_type TEXT NOT NULL,"
                           " account_id TEXT NOT NULL, created_at REAL NOT NULL)"),
            QStringLiteral("CREATE TABLE grants (access_hash TEXT PRIMARY KEY, refresh_hash TEXT NOT NULL UNIQUE,"
                           " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
                           " expires_at REAL NOT NULL)"),
            QStringLiteral("CREATE INDEX grants_by_user ON grants (user_id)"),
        },
    };
    return steps;
}

// Creates the file owner-only before SQLite first opens it; SQLite gives
// its journal files the same mode.
Result<void> makePrivateFile(const QString& path) {
    // encodeName gives the path in the local file-name encoding that POSIX open expects.
    const QByteArray native = QFile::encodeName(path);
    // There is no O_TRUNC or O_EXCL: an existing database file is opened and kept whole, and the
    // 0600 mode of open applies only when the file is created.
    const int fd = ::open(native.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return storeError(QStringLiteral("cannot create %1").arg(path));
    }
    // fchmod gives an existing file the owner-only mode too. The descriptor is closed whatever the
    // result, before that result is checked.
    const int changed = ::fchmod(fd, 0600);
    ::close(fd);
    if (changed != 0) {
        return storeError(QStringLiteral("cannot make %1 private").arg(path));
    }
    return {};
}

QString newConnectionName() {
    // The atomic counter gives every store in the process a distinct connection name, so two
    // stores never share or replace one QSqlDatabase connection; the names end in 1, 2, 3 and so
    // on.
    static std::atomic<int> counter{0};
    return QStringLiteral("kylum-service-store-%1").arg(++counter);
}

} // namespace

QString ServiceStore::defaultPath() {
    return platform::AppDirs::dataDir() + QLatin1Char('/') + kFileName;
}

Result<std::unique_ptr<ServiceStore>> ServiceStore::open(const QString& path, double now) {
    // Checked first, so a missing driver fails before any folder or file is made.
    if (!QSqlDatabase::isDriverAvailable(kDriver)) {
        return storeError(QStringLiteral("the SQLite driver of Qt is not installed"));
    }
    const QFileInfo info(path);
    // The folder of the file is made private before the file is created inside it.
    if (auto folder = platform::files::ensurePrivateFolder(info.absolutePath()); !folder) {
        return folder.error();
    }
    if (auto made = makePrivateFile(path); !made) {
        return made.error();
    }
    // From here the unique_ptr owns the store; on each early return below, its destructor closes
    // and removes the connection just added.
    std::unique_ptr<ServiceStore> store(new ServiceStore(path, newConnectionName()));
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, store->connection_);
    db.setDatabaseName(path);
    // A writer that finds the lock taken waits up to kBusyTimeoutMilliseconds before its statement
    // fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMilliseconds));
    if (!db.open()) {
        return storeError(db.lastError().text());
    }
    // configure runs before migrate, so WAL and foreign keys are in force while the schema and the
    // seeds are written.
    if (auto configured = store->configure(); !configured) {
        return configured.error();
    }
    if (auto migrated = store->migrate(now); !migrated) {
        return migrated.error();
    }
    // The pictures folder comes from path_, so it can only be made once the store exists.
    if (auto folder = platform::files::ensurePrivateFolder(store->picturesFolder()); !folder) {
        return folder.error();
    }
    return store;
}

ServiceStore::ServiceStore(QString path, QString connection) : path_(std::move(path)), connection_(std::move(connection)) {}

// The handle is closed inside its own block, so the local QSqlDatabase is gone before
// removeDatabase, which Qt wants called with no handle left on the connection.
ServiceStore::~ServiceStore() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection_);
}

QSqlDatabase ServiceStore::database() const {
    // Passing false returns the handle without opening it, so a closed connection stays closed.
    return QSqlDatabase::database(connection_, false);
}

QString ServiceStore::picturesFolder() const {
    const QFileInfo info(path_);
    // A store at "/data/service.sqlite" keeps pictures in "/data/service-pictures";
    // completeBaseName drops only the last suffix, so "a.b.sqlite" gives "a.b-pictures".
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-pictures");
}

Result<void> ServiceStore::configure() {
    sql::Statements statements(database());
    // WAL keeps readers off the writer's back; a full sync at each commit
    // makes a commit survive a crash of the machine, not only of the app.
    const QVariant mode = statements.value(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (mode.toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        return storeError(QStringLiteral("the store cannot use a write-ahead log"));
    }
    // foreign_keys holds only for the connection that sets it, so it is set on each open; without
    // it the ON DELETE clauses of the schema do nothing.
    if (!statements.run(QStringLiteral("PRAGMA synchronous = FULL")) ||
        !statements.run(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        return storeError(statements.lastError());
    }
    return {};
}

int ServiceStore::schemaVersion() const {
    // A new file reads 0, and a failed query gives an invalid value whose toInt is also 0, so both
    // look like a store with no schema.
    return sql::Statements(database()).value(QStringLiteral("PRAGMA user_version")).toInt();
}

bool ServiceStore::isIntact() const {
    // integrity_check answers a single "ok" for a sound file; only the first value is compared, so
    // any list of problems counts as not intact.
    return sql::Statements(database()).value(QStringLiteral("PRAGMA integrity_check")).toString() ==
           QLatin1String("ok");
}

Result<void> ServiceStore::migrate(double now) {
    const auto& steps = migrationSteps();
    const int current = schemaVersion();
    // A version above the step count comes from steps this code does not have; the store is
    // refused before anything is run.
    if (current > static_cast<int>(steps.size())) {
        return storeError(QStringLiteral("the store was written by a newer service (version %1)").arg(current));
    }
    // A store at version 1 with three steps runs versions 2 and 3, each in its own transaction, so
    // a failure in 3 leaves it at 2 and the next open starts again from there.
    for (int version = current + 1; version <= static_cast<int>(steps.size()); ++version) {
        QString failure;
        const bool done = transaction([&] {
            sql::Statements statements(database());
            for (const QString& statement : steps[version - 1]) {
                if (!statements.run(statement)) {
                    failure = statements.lastError();
                    return false;
                }
            }
            // A new store is seeded in the same transaction that makes it:
            // a kill on the first start leaves an empty file, never half a
            // family.
            if (version == 1 && !seedSampleFamily(database(), now)) {
                failure = QStringLiteral("the sample family could not be written");
                return false;
            }
            // Each seed runs only with its own step and inside its transaction, so an upgraded
            // store gets the later seeds exactly once.
            if (version == 2 && !seedSampleLessons(database())) {
                failure = QStringLiteral("the sample lessons could not be written");
                return false;
            }
            if (version == 3 && !seedSampleAccounts(database())) {
                failure = QStringLiteral("the sample accounts could not be written");
                return false;
            }
            // user_version is written last in the transaction, so it only moves together with the
            // step's tables and seeds.
            return statements.run(QStringLiteral("PRAGMA user_version = %1").arg(version));
        });
        if (!done) {
            // failure stays empty when BEGIN, the user_version write or COMMIT is what failed, so
            // the generic message names the version.
            return storeError(failure.isEmpty() ? QStringLiteral("migration %1 failed").arg(version) : failure);
        }
    }
    return {};
}

bool ServiceStore::transaction(const std::function<bool()>& work) {
    // A nested call runs no BEGIN: its work joins the outer transaction, and a false result is
    // only recorded in transactionFailed_, so the outer call rolls back even if its own work
    // returns true.
    if (transactionDepth_ > 0) {
        ++transactionDepth_;
        const bool ok = work();
        --transactionDepth_;
        transactionFailed_ = transactionFailed_ || !ok;
        return ok;
    }
    QSqlDatabase db = database();
    // Takes the write lock at once, so that the work never finds it taken
    // halfway.
    if (!sql::Statements(db).run(QStringLiteral("BEGIN IMMEDIATE"))) {
        // When BEGIN IMMEDIATE fails, for instance because the lock stayed taken past the busy
        // timeout, the work is never run.
        return false;
    }
    transactionDepth_ = 1;
    transactionFailed_ = false;
    // The work's own result and every nested result must hold: a nested saveIdentity that returns
    // false makes the whole outer transaction roll back.
    const bool ok = work() && !transactionFailed_;
    // The depth is cleared before COMMIT, so the next call starts a new transaction even when this
    // commit fails.
    transactionDepth_ = 0;
    sql::Statements statements(db);
    if (ok && statements.run(QStringLiteral("COMMIT"))) {
        return true;
    }
    // Reached both when the work failed and when COMMIT failed; the rollback's own result is
    // ignored and the caller gets false.
    statements.run(QStringLiteral("ROLLBACK"));
    return false;
}

void ServiceStore::setAddressBase(const QString& serviceBase, const QString& picturesBase) {
    serviceBase_ = serviceBase;
    picturesBase_ = picturesBase;
}

QString ServiceStore::wholeAddress(const QString& address) const {
    // An address starting with '/' gets serviceBase_ in front, and any other address is returned
    // unchanged; before setAddressBase the base is empty, so a relative path comes back as it is.
    return address.startsWith(QLatin1Char('/')) ? serviceBase_ + address : address;
}

// --- The family ---------------------------------------------------------------

quint64 ServiceStore::spouseOf(quint64 userId) const {
    // Joins members to themselves on the family, leaving the user out. With two roles and UNIQUE
    // (family_id, role), a family holds at most two members, so at most one row comes back; no
    // spouse gives an invalid value and so 0.
    return sql::Statements(database())
        .value(QStringLiteral("SELECT other.user_id FROM members me JOIN members other"
                              " ON other.family_id = me.family_id AND other.user_id <> me.user_id"
                              " WHERE me.user_id = ?"),
               {userId})
        .toULongLong();
}

quint64 ServiceStore::familyOf(quint64 userId) const {
    // 0 stands for no family, since SQLite hands out row ids from 1.
    return sql::Statements(database())
        .value(QStringLiteral("SELECT family_id FROM members WHERE user_id = ?"), {userId})
        .toULongLong();
}

bool ServiceStore::saveIdentity(quint64 userId, const Identity& identity) {
    return transaction([&] {
        sql::Statements statements(database());
        const quint64 familyId = familyOf(userId);
        // The family is looked up inside the transaction, whose BEGIN IMMEDIATE holds the write
        // lock, so no other writer can make a family between this check and the inserts below.
        if (familyId != 0) {
            // The spouse's role is taken: the members' unique pair refuses it.
            return statements.run(QStringLiteral("UPDATE families SET baby_status = ?, baby_gender = ?,"
                                                 " baby_birthday = ? WHERE id = ?"),
                                  {identity.babyStatus, identity.babyGender, identity.babyBirthday, familyId}) &&
                   statements.run(QStringLiteral("UPDATE members SET role = ? WHERE user_id = ?"),
                                  {identity.role, userId});
        }
        if (!statements.run(QStringLiteral("INSERT INTO families (baby_status, baby_gender, baby_birthday)"
                                           " VALUES (?, ?, ?)"),
                            {identity.babyStatus, identity.babyGender, identity.babyBirthday})) {
            return false;
        }
        // last_insert_rowid is kept per connection, so it is the family inserted just above; an
        // invalid value stops before the member row is written.
        const QVariant newFamily = statements.value(QStringLiteral("SELECT last_insert_rowid()"));
        return newFamily.isValid() &&
               statements.run(QStringLiteral("INSERT INTO members (user_id, family_id, role) VALUES (?, ?, ?)"),
                              {userId, newFamily, identity.role});
    });
}

QString ServiceStore::roleOf(quint64 userId) const {
    return sql::Statements(database())
        .value(QStringLiteral("SELECT role FROM members WHERE user_id = ?"), {userId})
        .toString();
}

std::optional<ServiceStore::Identity> ServiceStore::identityOf(quint64 userId) const {
    // The inner join needs both the member row and its family; a user without them gets nullopt.
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT m.role, f.baby_status, f.baby_gender, f.baby_birthday FROM members m"
                       " JOIN families f ON f.id = m.family_id WHERE m.user_id = ?"),
        {userId});
    if (!row.next()) {
        return std::nullopt;
    }
    return Identity{row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                    row.value(3).toLongLong()};
}

// --- Courses --------------------------------------------------------------------

ServiceStore::CourseKind ServiceStore::kindOf(quint64 courseId) const {
    sql::Statements statements(database());
    // Series are looked up first, so a number that is both a series id and a class id counts as a
    // Series.
    if (statements.value(QStringLiteral("SELECT 1 FROM series WHERE id = ?"), {courseId}).isValid()) {
        return CourseKind::Series;
    }
    if (statements.value(QStringLiteral("SELECT 1 FROM classes WHERE id = ?"), {courseId}).isValid()) {
        return CourseKind::Class;
    }
    return CourseKind::None;
}

quint64 ServiceStore::seriesOfClass(quint64 classId) const {
    return sql::Statements(database())
        .value(QStringLiteral("SELECT suite_id FROM classes WHERE id = ?"), {classId})
        .toULongLong();
}

namespace {

// A NULL column leaves the key out of the object, while an empty non-NULL text is set as "".
void setText(Json& json, const char* key, const QVariant& value) {
    if (!value.isNull()) {
        json.set(QString::fromLatin1(key), value.toString());
    }
}

} // namespace

Json ServiceStore::tagsOf(quint64 seriesId) const {
    Json tags = Json::array();
    QSqlQuery query = sql::Statements(database()).select(
        QStringLiteral("SELECT display_value FROM series_tags WHERE series_id = ? ORDER BY position"), {seriesId});
    while (query.next()) {
        tags.append(Json::object({{QStringLiteral("display_value"), query.value(0).toString()}}));
    }
    return tags;
}

// Reads the columns in courseObject's series order: 0 id, 1 name, 2 player role, 3 to 5 the
// picture uuids, 6 the guide id, 7 the summed class duration. A series reports suite_id 0, and
// guide_course_id 0 when it has no guide.
Json ServiceStore::courseOfSeries(const QSqlQuery& row, quint64 userId) const {
    const quint64 id = row.value(0).toULongLong();
    Json json = Json::object({{QStringLiteral("course_type"), QStringLiteral("suite")}});
    setText(json, "player_role", row.value(2));
    json.set(QStringLiteral("id"), id);
    json.set(QStringLiteral("suite_id"), 0);
    json.set(QStringLiteral("course_name"), row.value(1).toString());
    setText(json, "share_picture_uuid", row.value(5));
    setText(json, "list_picture_uuid", row.value(4));
    setText(json, "picture_uuid", row.value(3));
    json.set(QStringLiteral("duration"), row.value(7).toLongLong());
    json.set(QStringLiteral("video_id"), 0);
    json.set(QStringLiteral("guide_course_id"), row.value(6).toULongLong());
    // userId 0 leaves out has_collected and tags, for callers that add them elsewhere or have no
    // user.
    if (userId != 0) {
        json.set(QStringLiteral("has_collected"), isCollected(userId, id, 0));
        json.set(QStringLiteral("tags"), tagsOf(id));
    }
    return json;
}

Json ServiceStore::courseOfClass(const QSqlQuery& row, quint64 userId) const {
    const quint64 id = row.value(0).toULongLong();
    // Column 6 is COALESCE(suite_id, 0), so a class outside any series reports suite_id 0, and
    // column 7, the series name, is NULL and left out.
    const quint64 suiteId = row.value(6).toULongLong();
    const qint64 videoId = row.value(9).toLongLong();
    Json json = Json::object({{QStringLiteral("course_type"), QStringLiteral("single")}});
    setText(json, "player_role", row.value(2));
    json.set(QStringLiteral("id"), id);
    json.set(QStringLiteral("suite_id"), suiteId);
    json.set(QStringLiteral("course_name"), row.value(1).toString());
    setText(json, "share_picture_uuid", row.value(5));
    setText(json, "list_picture_uuid", row.value(4));
    setText(json, "picture_uuid", row.value(3));
    json.set(QStringLiteral("duration"), row.value(8).toLongLong());
    json.set(QStringLiteral("video_id"), videoId);
    // resource_url is given only to a class with a video; its stored value is made whole through
    // wholeAddress.
    if (videoId != 0 && !row.value(10).isNull()) {
        json.set(QStringLiteral("resource_url"), wholeAddress(row.value(10).toString()));
    }
    setText(json, "suite_name", row.value(7));
    if (userId != 0) {
        json.set(QStringLiteral("has_collected"), isCollected(userId, id, suiteId));
        // A class outside any series gets an empty tags array instead of a lookup for series 0.
        json.set(QStringLiteral("tags"), suiteId != 0 ? tagsOf(suiteId) : Json::array());
    }
    return json;
}

Json ServiceStore::courseObject(quint64 courseId, quint64 userId) const {
    // The series query sits in its own block, so it is released before the class query runs on the
    // same connection.
    sql::Statements statements(database());
    {
        QSqlQuery row = statements.select(
            QStringLiteral("SELECT s.id, s.name, s.player_role, s.picture_uuid, s.list_picture_uuid,"
                           " s.share_picture_uuid, (SELECT g.id FROM guides g WHERE g.suite_id = s.id),"
                           " (SELECT COALESCE(SUM(c.duration), 0) FROM classes c WHERE c.suite_id = s.id)"
                           " FROM series s WHERE s.id = ?"),
            {courseId});
        if (row.next()) {
            return courseOfSeries(row, userId);
        }
    }
    QSqlQuery row = statements.select(
        QStringLiteral("SELECT c.id, c.name, c.player_role, c.picture_uuid, c.list_picture_uuid,"
                       " c.share_picture_uuid, COALESCE(c.suite_id, 0), s.name, c.duration, c.video_id,"
                       " c.resource_url FROM classes c LEFT JOIN series s ON s.id = c.suite_id WHERE c.id = ?"),
        {courseId});
    if (row.next()) {
        return courseOfClass(row, userId);
    }
    // A number that is neither a series nor a class gives an empty Json, which coursePage and
    // dayMap find with isMissing and skip.
    return Json();
}

std::vector<Json> ServiceStore::recommendedCourses(quint64 userId) const {
    // The ids are all read and the query closed before courseObject runs its own queries for each
    // of them.
    std::vector<quint64> ids;
    {
        QSqlQuery query = sql::Statements(database()).select(
            QStringLiteral("SELECT id FROM series WHERE recommended <> 0 ORDER BY position"));
        while (query.next()) {
            ids.push_back(query.value(0).toULongLong());
        }
    }
    std::vector<Json> courses;
    for (const quint64 id : ids) {
        courses.push_back(courseObject(id, userId));
    }
    return courses;
}

// --- Collections ------------------------------------------------------------------

bool ServiceStore::collect(quint64 userId, quint64 courseId, quint64 suiteId, double now) {
    // INSERT OR IGNORE makes a second collect keep the first collected_at and still succeed.
    return transaction([&] {
        return sql::Statements(database()).run(
            QStringLiteral("INSERT OR IGNORE INTO collections (user_id, course_id, suite_id, collected_at)"
                           " VALUES (?, ?, ?, ?)"),
            {userId, courseId, suiteId, now});
    });
}

bool ServiceStore::uncollect(quint64 userId, quint64 courseId, quint64 suiteId) {
    return transaction([&] {
        return sql::Statements(database()).run(
            QStringLiteral("DELETE FROM collections WHERE user_id = ? AND course_id = ? AND suite_id = ?"),
            {userId, courseId, suiteId});
    });
}

// suiteId is part of the key, so a class collected with its series id is not found when asked with
// 0.
bool ServiceStore::isCollected(quint64 userId, quint64 courseId, quint64 suiteId) const {
    return sql::Statements(database())
        .value(QStringLiteral("SELECT 1 FROM collections WHERE user_id = ? AND course_id = ? AND suite_id = ?"),
               {userId, courseId, suiteId})
        .isValid();
}

// A page of courses as the user sees them: `select` names their ids in
// order, asking for one more than `limit` (its last two binds), which tells
// whether more follow.
std::vector<Json> ServiceStore::coursePage(const QString& select, const QVariantList& binds, quint64 userId,
                                           int limit, bool* hasMore) const {
    std::vector<quint64> ids;
    {
        QSqlQuery query = sql::Statements(database()).select(select, binds);
        while (query.next()) {
            ids.push_back(query.value(0).toULongLong());
        }
    }
    *hasMore = static_cast<int>(ids.size()) > limit;
    if (*hasMore) {
        ids.pop_back();
    }
    std::vector<Json> courses;
    for (const quint64 id : ids) {
        Json course = courseObject(id, userId);
        // A collected id that no longer names a course is skipped, so a page can be shorter than
        // limit even when more follow.
        if (!course.isMissing()) {
            courses.push_back(std::move(course));
        }
    }
    return courses;
}

std::vector<Json> ServiceStore::collectedCourses(quint64 userId, int offset, int limit, bool* hasMore) const {
    // Newest first, with course_id breaking ties between equal times so pages do not shift. The
    // binds follow the order of the placeholders: user, limit + 1, offset.
    return coursePage(QStringLiteral("SELECT course_id FROM collections WHERE user_id = ?"
                                     " ORDER BY collected_at DESC, course_id DESC LIMIT ? OFFSET ?"),
                      {userId, limit + 1, offset}, userId, limit, hasMore);
}

// --- Tasks ----------------------------------------------------------------------

namespace {

const QString kTaskColumns =
    QStringLiteral("id, family_id, class_id, suite_id, schedule_day, assigned_by, assigned_to, status");

// Reads the columns in kTaskColumns order; only the status "finished" counts as finished.
ServiceStore::Task taskOfRow(const QSqlQuery& row) {
    return ServiceStore::Task{row.value(0).toULongLong(), row.value(1).toULongLong(), row.value(2).toULongLong(),
                              row.value(3).toULongLong(), row.value(4).toLongLong(),  row.value(5).toULongLong(),
                              row.value(6).toULongLong(), row.value(7).toString() == QLatin1String("finished")};
}

} // namespace

std::optional<ServiceStore::Task> ServiceStore::task(quint64 taskId) const {
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT %1 FROM tasks WHERE id = ?").arg(kTaskColumns), {taskId});
    if (!row.next()) {
        return std::nullopt;
    }
    return taskOfRow(row);
}

bool ServiceStore::removeTask(quint64 taskId) {
    // With foreign keys on, deleting a task sets task_id to NULL in its finish records, so they
    // remain.
    return transaction(
        [&] { return sql::Statements(database()).run(QStringLiteral("DELETE FROM tasks WHERE id = ?"), {taskId}); });
}

bool ServiceStore::assignTask(quint64 taskId, quint64 assignedTo) {
    return transaction([&] {
        return sql::Statements(database()).run(QStringLiteral("UPDATE tasks SET assigned_to = ? WHERE id = ?"),
                                               {assignedTo, taskId});
    });
}

// from is inclusive and to exclusive, both in seconds of a day's start. The map is keyed by the
// decimal text of each day, and tasks come in day and id order, so each day's courses keep that
// order.
Json ServiceStore::dayMap(quint64 familyId, qint64 from, qint64 to) const {
    std::vector<Task> tasks;
    {
        QSqlQuery row = sql::Statements(database()).select(
            QStringLiteral("SELECT %1 FROM tasks WHERE family_id = ? AND schedule_day >= ? AND schedule_day < ?"
                           " ORDER BY schedule_day, id")
                .arg(kTaskColumns),
            {familyId, from, to});
        while (row.next()) {
            tasks.push_back(taskOfRow(row));
        }
    }
    Json map = Json::object();
    for (const Task& task : tasks) {
        const QString key = QString::number(task.day);
        Json day = map[key];
        // A day first seen starts as completed with no courses; its first task below can make it
        // incomplete.
        if (day.isMissing()) {
            day = Json::object({{QStringLiteral("has_completed"), true}, {QStringLiteral("courses"), Json::array()}});
        }
        Json item = courseObject(task.classId, 0);
        if (item.isMissing()) {
            // A task whose class is gone is skipped before the day is stored, so a day holding
            // only such tasks is left out of the map.
            continue;
        }
        item.set(QStringLiteral("task"),
                 Json::object({{QStringLiteral("id"), task.id},
                               {QStringLiteral("assigned_by"), task.assignedBy},
                               {QStringLiteral("assigned_to"), task.assignedTo},
                               {QStringLiteral("task_status"),
                                task.finished ? QStringLiteral("finished") : QStringLiteral("pending")}}));
        Json courses = day[QStringLiteral("courses")];
        courses.append(item);
        day.set(QStringLiteral("courses"), courses);
        // has_completed stays true only while each task of the day is finished: one pending task
        // among two makes it false.
        day.set(QStringLiteral("has_completed"), day[QStringLiteral("has_completed")].boolValue() && task.finished);
        map.set(key, day);
    }
    return map;
}

ServiceStore::WeekFigures ServiceStore::weekFigures(quint64 userId, qint64 weekStart) const {
    // Seven days in seconds; weekStart is taken as the first second of the week, and the week is
    // half-open.
    constexpr qint64 kWeek = 7 * 24 * 3600;
    sql::Statements statements(database());
    WeekFigures figures;
    {
        // An aggregate query always returns one row, and COALESCE turns the SUM of no records into
        // 0, so an empty week reads 0 minutes and 0 times.
        QSqlQuery row = statements.select(
            QStringLiteral("SELECT COALESCE(SUM(consumed_minutes), 0), COUNT(*) FROM finish_records"
                           " WHERE user_id = ? AND schedule_day >= ? AND schedule_day < ?"),
            {userId, weekStart, weekStart + kWeek});
        if (row.next()) {
            figures.minutes = row.value(0).toLongLong();
            figures.times = row.value(1).toLongLong();
        }
    }
    // Only tasks still pending and assigned to this user in the week count; finished tasks are
    // counted through their records above.
    figures.pending = statements
                          .value(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE assigned_to = ? AND status = 'pending'"
                                                " AND schedule_day >= ? AND schedule_day < ?"),
                                 {userId, weekStart, weekStart + kWeek})
                          .toLongLong();
    return figures;
}

// --- Messages -------------------------------------------------------------------

int ServiceStore::unreadMessageCount(quint64 userId) const {
    // An unknown user or a failed query gives an invalid value and so a count of 0.
    return sql::Statements(database())
        .value(QStringLiteral("SELECT COUNT(*) FROM messages WHERE user_id = ? AND read = 0"), {userId})
        .toInt();
}

// --- Pictures -------------------------------------------------------------------

std::optional<ServiceStore::Picture> ServiceStore::picture(const QString& uuid) const {
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT uuid, width, height, hue, motif FROM pictures WHERE uuid = ?"), {uuid});
    if (!row.next()) {
        return std::nullopt;
    }
    // The fields follow the select order: uuid, width, height, hue, motif.
    return Picture{row.value(0).toString(), row.value(1).toInt(), row.value(2).toInt(), row.value(3).toInt(),
                   row.value(4).toString()};
}

// --- Service notes ----------------------------------------------------------------

QString ServiceStore::note(const QString& key) const {
    // A missing key gives an invalid value, which toString turns into an empty text.
    return sql::Statements(database()).value(QStringLiteral("SELECT value FROM notes WHERE key = ?"), {key}).toString();
}

bool ServiceStore::setNote(const QString& key, const QString& value) {
    // INSERT OR REPLACE overwrites the value of an existing key.
    return transaction([&] {
        return sql::Statements(database()).run(QStringLiteral("INSERT OR REPLACE INTO notes (key, value) VALUES (?, ?)"),
                                               {key, value});
    });
}

// --- Plans beyond the picks -------------------------------------------------------

std::vector<Json> ServiceStore::otherSeries(quint64 userId, int offset, int limit, bool* hasMore) const {
    // Series that are not recommended, ordered by position with id breaking ties; the binds match
    // the LIMIT and OFFSET placeholders.
    return coursePage(
        QStringLiteral("SELECT id FROM series WHERE recommended = 0 ORDER BY position, id LIMIT ? OFFSET ?"),
        {limit + 1, offset}, userId, limit, hasMore);
}

// --- Pages of courses -------------------------------------------------------------

Json ServiceStore::contentItems(const QString& owner, quint64 ownerId, const QString& section) const {
    Json items = Json::array();
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT content_type, content, hyperlink, pic_width, pic_height, duration, resource_name, cover"
                       " FROM content_items WHERE owner = ? AND owner_id = ? AND section = ? ORDER BY position"),
        {owner, ownerId, section});
    while (row.next()) {
        const QString type = row.value(0).toString();
        Json item = Json::object({{QStringLiteral("content_type"), type}});
        // Only voice and video items have their content made whole through wholeAddress; every
        // other type keeps its stored text.
        if (type == QLatin1String("voice") || type == QLatin1String("video")) {
            if (!row.value(1).isNull()) {
                item.set(QStringLiteral("content"), wholeAddress(row.value(1).toString()));
            }
        } else {
            setText(item, "content", row.value(1));
        }
        setText(item, "hyperlink", row.value(2));
        // Columns 3 to 5 of the select are set as numbers, and only when they are not NULL.
        for (const auto& [column, key] : {std::pair{3, "pic_width"}, std::pair{4, "pic_height"}, std::pair{5, "duration"}}) {
            if (!row.value(column).isNull()) {
                item.set(QString::fromLatin1(key), row.value(column).toLongLong());
            }
        }
        setText(item, "resource_name", row.value(6));
        setText(item, "cover", row.value(7));
        items.append(item);
    }
    return items;
}

Json ServiceStore::seriesRows(quint64 seriesId) const {
    sql::Statements statements(database());
    Json rows = Json::object();
    {
        // guides.suite_id is UNIQUE, so a series has at most one guide; guide_course is left out
        // when it has none.
        QSqlQuery guide =
            statements.select(QStringLiteral("SELECT id, name FROM guides WHERE suite_id = ?"), {seriesId});
        if (guide.next()) {
            rows.set(QStringLiteral("guide_course"),
                     Json::object({{QStringLiteral("id"), guide.value(0).toULongLong()},
                                   {QStringLiteral("guide_course_name"), guide.value(1).toString()}}));
        }
    }
    Json classes = Json::array();
    // Ordered by rank, then id; SQLite puts NULL ranks first in ascending order.
    QSqlQuery row = statements.select(
        QStringLiteral("SELECT id, video_id, name, course_pre, duration, player_role FROM classes"
                       " WHERE suite_id = ? ORDER BY rank, id"),
        {seriesId});
    while (row.next()) {
        Json item = Json::object({{QStringLiteral("id"), row.value(0).toULongLong()},
                                  {QStringLiteral("video_id"), row.value(1).toLongLong()},
                                  {QStringLiteral("course_name"), row.value(2).toString()}});
        setText(item, "course_pre", row.value(3));
        item.set(QStringLiteral("duration"), row.value(4).toLongLong());
        setText(item, "player_role", row.value(5));
        classes.append(item);
    }
    rows.set(QStringLiteral("sub_courses"), classes);
    return rows;
}

Json ServiceStore::shareInfo(const QString& title, const QString& content, const QVariant& url,
                             const QVariant& image) const {
    // url and image are left out when they are NULL.
    Json share = Json::object({{QStringLiteral("title"), title}, {QStringLiteral("content"), content}});
    setText(share, "url", url);
    setText(share, "image", image);
    return share;
}

Json ServiceStore::seriesDetail(quint64 seriesId, quint64 userId) const {
    // Built with user 0, so courseObject adds no collection or tags; the detail sets these at its
    // own level below. A class id fails the "suite" check and gives an empty Json.
    Json info = courseObject(seriesId, 0);
    if (info.isMissing() || info[QStringLiteral("course_type")].stringValue() != QLatin1String("suite")) {
        return Json();
    }
    const Json brief = contentItems(QStringLiteral("series"), seriesId, QStringLiteral("suite_brief"));
    info.set(QStringLiteral("suite_brief"), brief);
    QVariant url;
    QVariant image;
    {
        QSqlQuery row = sql::Statements(database()).select(
            QStringLiteral("SELECT share_url, share_picture_uuid FROM series WHERE id = ?"), {seriesId});
        if (row.next()) {
            url = row.value(0);
            image = row.value(1);
        }
    }
    // The first brief item's content becomes the share text; a series with no brief shares an
    // empty text.
    const QString firstParagraph = brief.size() > 0 ? brief.at(0)[QStringLiteral("content")].stringValue() : QString();
    Json detail = seriesRows(seriesId);
    detail.set(QStringLiteral("course_info"), info);
    detail.set(QStringLiteral("has_collected"), isCollected(userId, seriesId, 0));
    detail.set(QStringLiteral("tags"), tagsOf(seriesId));
    detail.set(QStringLiteral("share_info"),
               shareInfo(info[QStringLiteral("course_name")].stringValue(), firstParagraph, url, image));
    return detail;
}

// Each record's id is its task's id, and 0 once the task is deleted (COALESCE); records come
// newest day first.
Json ServiceStore::finishRecords(quint64 classId, quint64 userId) const {
    Json records = Json::array();
    const quint64 familyId = familyOf(userId);
    // A parent without a family sees only what they did themselves.
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT COALESCE(r.task_id, 0), r.schedule_day, r.consumed_minutes, r.user_id"
                       " FROM finish_records r WHERE r.class_id = ? AND (r.user_id = ? OR r.user_id IN"
                       " (SELECT user_id FROM members WHERE family_id = ? AND family_id <> 0))"
                       " ORDER BY r.schedule_day DESC, r.id DESC"),
        {classId, userId, familyId});
    while (row.next()) {
        records.append(Json::object({{QStringLiteral("id"), row.value(0).toULongLong()},
                                     {QStringLiteral("schedule_date"), row.value(1).toLongLong()},
                                     {QStringLiteral("consumed_minutes"), row.value(2).toLongLong()},
                                     {QStringLiteral("assigned_to"), row.value(3).toULongLong()}}));
    }
    return records;
}

Json ServiceStore::classDetail(quint64 classId, quint64 userId) const {
    sql::Statements statements(database());
    // Columns: 0 id, 1 series id or 0, 2 role, 3 name, 4 duration, 5 studied_num, 6 video_id, 7
    // resource_url, 8 cover_uuid, 9 rank, 10 share_url, 11 share picture, 12 series name (NULL
    // outside a series).
    QSqlQuery row = statements.select(
        QStringLiteral("SELECT c.id, COALESCE(c.suite_id, 0), c.player_role, c.name, c.duration, c.studied_num,"
                       " c.video_id, c.resource_url, c.cover_uuid, c.rank, c.share_url, c.share_picture_uuid,"
                       " s.name FROM classes c LEFT JOIN series s ON s.id = c.suite_id WHERE c.id = ?"),
        {classId});
    if (!row.next()) {
        return Json();
    }
    const quint64 suiteId = row.value(1).toULongLong();
    const qint64 videoId = row.value(6).toLongLong();
    const QString name = row.value(3).toString();
    Json info = Json::object({{QStringLiteral("id"), classId}, {QStringLiteral("suite_id"), suiteId}});
    setText(info, "player_role", row.value(2));
    info.set(QStringLiteral("course_name"), name);
    info.set(QStringLiteral("duration"), row.value(4).toLongLong());
    info.set(QStringLiteral("studied_num"), row.value(5).toLongLong());
    Json avatars = Json::array();
    {
        QSqlQuery learner = statements.select(
            QStringLiteral("SELECT picture_uuid FROM class_learners WHERE class_id = ? ORDER BY position"), {classId});
        while (learner.next()) {
            avatars.append(learner.value(0).toString());
        }
    }
    info.set(QStringLiteral("studied_avatar"), avatars);
    info.set(QStringLiteral("video_id"), videoId);
    const auto items = [&](const char* section) {
        return contentItems(QStringLiteral("class"), classId, QString::fromLatin1(section));
    };
    // A class with a video gets its cover, media address, four item sections and photo album; one
    // without gets only the single_detail section.
    if (videoId != 0) {
        if (!row.value(8).isNull()) {
            // The cover is joined to picturesBase_ directly and does not go through wholeAddress.
            info.set(QStringLiteral("cover"), picturesBase_ + QLatin1Char('/') + row.value(8).toString());
        }
        if (!row.value(7).isNull()) {
            info.set(QStringLiteral("resource_url"), wholeAddress(row.value(7).toString()));
        }
        for (const char* section : {"single_tool", "single_target", "single_key", "single_expert"}) {
            info.set(QString::fromLatin1(section), items(section));
        }
        Json photos = Json::array();
        QSqlQuery photo = statements.select(
            QStringLiteral("SELECT photo_uuid, photo_desc FROM photo_albums WHERE class_id = ? ORDER BY position"),
            {classId});
        while (photo.next()) {
            Json item = Json::object({{QStringLiteral("photo_uuid"), photo.value(0).toString()}});
            setText(item, "photo_desc", photo.value(1));
            photos.append(item);
        }
        info.set(QStringLiteral("photo_albums"), photos);
    } else {
        info.set(QStringLiteral("single_detail"), items("single_detail"));
    }
    Json detail = Json::object({{QStringLiteral("has_collected"), isCollected(userId, classId, suiteId)},
                                {QStringLiteral("course_info"), info}});
    if (suiteId != 0) {
        // Only classes in a series get rank_info: amount is the number of classes in the series,
        // and rank is the class's stored rank.
        detail.set(QStringLiteral("rank_info"),
                   Json::object({{QStringLiteral("amount"),
                                  statements.value(QStringLiteral("SELECT COUNT(*) FROM classes WHERE suite_id = ?"),
                                                   {suiteId})
                                      .toLongLong()},
                                 {QStringLiteral("rank"), row.value(9).toLongLong()}}));
    }
    detail.set(QStringLiteral("share_info"),
               shareInfo(name, row.value(12).isNull() ? name : row.value(12).toString(), row.value(10), row.value(11)));
    detail.set(QStringLiteral("task_history"), finishRecords(classId, userId));
    return detail;
}

quint64 ServiceStore::seriesOfGuide(quint64 guideId) const {
    // An unknown guide gives an invalid value and so 0.
    return sql::Statements(database())
        .value(QStringLiteral("SELECT suite_id FROM guides WHERE id = ?"), {guideId})
        .toULongLong();
}

Json ServiceStore::guideDetail(quint64 guideId) const {
    // The inner join needs the guide's series; the share title is the guide's name and the share
    // text the series name.
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT g.name, s.name, s.share_url, s.share_picture_uuid FROM guides g"
                       " JOIN series s ON s.id = g.suite_id WHERE g.id = ?"),
        {guideId});
    if (!row.next()) {
        return Json();
    }
    const Json body = contentItems(QStringLiteral("guide"), guideId, QStringLiteral("guide_course_detail"));
    return Json::object(
        {{QStringLiteral("course_info"),
          Json::object({{QStringLiteral("id"), guideId},
                        {QStringLiteral("guide_course_name"), row.value(0).toString()},
                        {QStringLiteral("guide_course_detail"), body}})},
         {QStringLiteral("share_info"),
          shareInfo(row.value(0).toString(), row.value(1).toString(), row.value(2), row.value(3))}});
}

// --- Media --------------------------------------------------------------------------

std::optional<ServiceStore::Media> ServiceStore::media(const QString& name) const {
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT name, kind, seconds, content_type FROM media WHERE name = ?"), {name});
    if (!row.next()) {
        return std::nullopt;
    }
    // A name with no row gives nullopt.
    return Media{row.value(0).toString(), row.value(1).toString(), row.value(2).toInt(), row.value(3).toString()};
}

// --- Accounts -----------------------------------------------------------------------

namespace {

const QString kAccountColumns = QStringLiteral(
    "id, phone, name, avatar, gender, filled_up_profile, spouse_id, baby_status, baby_gender, baby_birthday");

// An empty text, never NULL: the account columns are all NOT NULL.
QString textOf(const QString& text) {
    // A default-constructed QString is null; this turns it into an empty non-null text before it
    // is bound to a NOT NULL column.
    return text.isNull() ? QStringLiteral("") : text;
}

ServiceStore::Account accountOfRow(const QSqlQuery& row) {
    ServiceStore::Account account;
    account.id = row.value(0).toULongLong();
    account.phone = row.value(1).toString();
    account.name = row.value(2).toString();
    account.avatar = row.value(3).toString();
    account.gender = row.value(4).toString();
    account.filledUpProfile = row.value(5).toBool();
    account.spouseId = row.value(6).toULongLong();
    account.babyStatus = row.value(7).toString();
    account.babyGender = row.value(8).toString();
    account.babyBirthday = row.value(9).toLongLong();
    return account;
}

} // namespace

QString ServiceStore::tokenHash(const QString& token) {
    // Hashes the UTF-8 bytes of the token and gives 64 lowercase hex characters; lookups hash the
    // presented token the same way, so a raw token is never stored.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<ServiceStore::Account> ServiceStore::account(quint64 userId) const {
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT %1 FROM users WHERE id = ?").arg(kAccountColumns), {userId});
    if (!row.next()) {
        return std::nullopt;
    }
    return accountOfRow(row);
}

std::optional<ServiceStore::Account> ServiceStore::accountWithPhone(const QString& phone) const {
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT %1 FROM users WHERE phone = ?").arg(kAccountColumns), {phone});
    if (!row.next()) {
        return std::nullopt;
    }
    return accountOfRow(row);
}

// phone is UNIQUE, so adding a phone already in use fails and gives nullopt.
std::optional<ServiceStore::Account> ServiceStore::addAccount(const QString& phone, const QString& name) {
    std::optional<Account> added;
    const bool done = transaction([&] {
        sql::Statements statements(database());
        if (!statements.run(QStringLiteral("INSERT INTO users (phone, name) VALUES (?, ?)"), {phone, name})) {
            return false;
        }
        // The row is read back inside the transaction to learn the id SQLite assigned and the
        // column defaults.
        added = accountWithPhone(phone);
        return added.has_value();
    });
    // added may be set while the commit still fails, so done decides what is returned.
    return done ? added : std::nullopt;
}

// The phone and the id are never changed here; the flag is stored as 1 or 0.
bool ServiceStore::updateAccount(const Account& account) {
    return transaction([&] {
        return sql::Statements(database()).run(
            QStringLiteral("UPDATE users SET name = ?, avatar = ?, gender = ?, filled_up_profile = ?, spouse_id = ?,"
                           " baby_status = ?, baby_gender = ?, baby_birthday = ? WHERE id = ?"),
            {textOf(account.name), textOf(account.avatar), textOf(account.gender), account.filledUpProfile ? 1 : 0,
             account.spouseId, textOf(account.babyStatus), textOf(account.babyGender), account.babyBirthday,
             account.id});
    });
}

quint64 ServiceStore::userOfSocialAccount(const QString& oauthType, const QString& accountId) const {
    // A social account with no user gives 0.
    return sql::Statements(database())
        .value(QStringLiteral("SELECT user_id FROM social_accounts WHERE oauth_type = ? AND account_id = ?"),
               {oauthType, accountId})
        .toULongLong();
}

bool ServiceStore::bindSocialAccount(const QString& oauthType, const QString& accountId, quint64 userId) {
    return transaction([&] {
        // INSERT OR REPLACE moves a social account already bound to another user over to this one.
        return sql::Statements(database()).run(
            QStringLiteral("INSERT OR REPLACE INTO social_accounts (oauth_type, account_id, user_id) VALUES (?, ?, ?)"),
            {oauthType, accountId, userId});
    });
}

bool ServiceStore::addTempToken(const QString& token, const QString& oauthType, const QString& accountId, double now) {
    return transaction([&] {
        // The hash is the primary key, so adding the same token twice fails.
        return sql::Statements(database()).run(
            QStringLiteral("INSERT INTO temp_tokens (token_hash, oauth_type, account_id, created_at) VALUES (?, ?, ?, ?)"),
            {tokenHash(token), oauthType, accountId, now});
    });
}

std::optional<std::pair<QString, QString>> ServiceStore::socialAccountOfTempToken(const QString& token) const {
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT oauth_type, account_id FROM temp_tokens WHERE token_hash = ?"), {tokenHash(token)});
    if (!row.next()) {
        return std::nullopt;
    }
    return std::pair{row.value(0).toString(), row.value(1).toString()};
}

bool ServiceStore::removeTempToken(const QString& token) {
    return transaction([&] {
        return sql::Statements(database()).run(QStringLiteral("DELETE FROM temp_tokens WHERE token_hash = ?"),
                                               {tokenHash(token)});
    });
}

bool ServiceStore::addGrant(quint64 userId, const QString& accessToken, const QString& refreshToken, double expiresAt) {
    return transaction([&] {
        // Both hashes are unique, so reusing either token for a second grant fails.
        return sql::Statements(database()).run(
            QStringLiteral("INSERT INTO grants (access_hash, refresh_hash, user_id, expires_at) VALUES (?, ?, ?, ?)"),
            {tokenHash(accessToken), tokenHash(refreshToken), userId, expiresAt});
    });
}

std::optional<ServiceStore::Grant> ServiceStore::grantOfAccessToken(const QString& accessToken) const {
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT user_id, expires_at FROM grants WHERE access_hash = ?"), {tokenHash(accessToken)});
    if (!row.next()) {
        return std::nullopt;
    }
    // The expiry is returned as stored; it is not checked against the time here.
    return Grant{row.value(0).toULongLong(), row.value(1).toDouble()};
}

std::optional<ServiceStore::Grant> ServiceStore::grantOfRefreshToken(const QString& refreshToken) const {
    QSqlQuery row = sql::Statements(database()).select(
        QStringLiteral("SELECT user_id, expires_at FROM grants WHERE refresh_hash = ?"), {tokenHash(refreshToken)});
    if (!row.next()) {
        return std::nullopt;
    }
    return Grant{row.value(0).toULongLong(), row.value(1).toDouble()};
}

bool ServiceStore::endGrant(const QString& token) {
    // One token is matched against both columns, so either the access token or the refresh token
    // of a grant ends it.
    const QString hash = tokenHash(token);
    return transaction([&] {
        return sql::Statements(database()).run(
            QStringLiteral("DELETE FROM grants WHERE access_hash = ? OR refresh_hash = ?"), {hash, hash});
    });
}
