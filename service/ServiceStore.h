#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSqlDatabase;
class QSqlQuery;
class QVariant;

// The service's data: one SQLite file (owner-only), written in WAL mode
// with a full sync at every commit, so that a killed process leaves either
// the state before a write or the state after it, never a mix. Every write
// is one transaction; a failed statement rolls the whole write back.
//
// The schema covers the family's whole course and planning side: families
// and their two parents, pictures, expert series with their guide class,
// tags and classes, the structured content items of every page, collected
// series and classes, tasks by day with who assigned them and to whom,
// finish records, the family's messages, the voice recordings and videos
// the service serves and the parents who learnt each class. Each schema
// version is one migration step, recorded in the file's user_version, and
// runs in one transaction: the first creates the file's tables with a
// sample family, the second adds the media and learners with the sample
// lessons, the third the accounts (users, their social accounts, temporary
// tokens and grants) with the sample accounts.
//
// Main thread only: the database connection belongs to the thread that
// opened it.
class ServiceStore {
public:
    static constexpr int kSchemaVersion = 3;

    // Where the app's embedded service keeps its store: its private data
    // folder.
    static QString defaultPath();

    // Opens the store at `path`, creating it (mode 0600) and the folder for
    // its pictures beside it. A new store is seeded around `now` (seconds
    // since 1970, by the service's clock).
    static platform::Result<std::unique_ptr<ServiceStore>> open(const QString& path, double now);
    ~ServiceStore();
    ServiceStore(const ServiceStore&) = delete;
    ServiceStore& operator=(const ServiceStore&) = delete;

    QString path() const { return path_; }
    // The folder of picture files and their resized copies.
    QString picturesFolder() const;
    // The user_version the file holds.
    int schemaVersion() const;
    // Whether SQLite finds the file sound.
    bool isIntact() const;

    // Runs `work` in one transaction: commits when it returns true, else
    // rolls back. A transaction inside another joins it. False when the
    // work or the commit failed.
    bool transaction(const std::function<bool()>& work);

    // Where the service is reached: media and cover addresses kept as the
    // service's own paths ("/media/...") are answered whole, on this base;
    // a class cover (a picture key) on the pictures' base.
    void setAddressBase(const QString& serviceBase, const QString& picturesBase);

    // --- The family ---------------------------------------------------------
    // The spouse linked to the user; 0 for none.
    quint64 spouseOf(quint64 userId) const;
    // The user's family; 0 for none.
    quint64 familyOf(quint64 userId) const;
    // The first-run identity a parent saves: their role and where the
    // family's baby stands.
    struct Identity {
        QString role;        // "mother" or "father"
        QString babyStatus;  // "preparing", "expectant" or "has_children"
        QString babyGender;  // "male", "female" or "unknown"
        qint64 babyBirthday = 0; // first second of the day; 0 while preparing
    };
    // Writes it: a parent without a family gets a new one with them as its
    // only member; a parent with one updates its baby and their role. False,
    // with nothing written, when the role is the spouse's already.
    bool saveIdentity(quint64 userId, const Identity& identity);
    // The role the user has in their family; empty for none.
    QString roleOf(quint64 userId) const;
    // The baby of the user's family; nothing when the user has no family.
    std::optional<Identity> identityOf(quint64 userId) const;

    // --- Courses ------------------------------------------------------------
    enum class CourseKind { None, Series, Class };
    // What the id names. Series and class ids never overlap.
    CourseKind kindOf(quint64 courseId) const;
    // The series a class belongs to; 0 for none (or no such class).
    quint64 seriesOfClass(quint64 classId) const;
    // The course object of the API for a series or a class, with
    // "has_collected" and "tags" for the user; Missing when there is none.
    platform::Json courseObject(quint64 courseId, quint64 userId) const;
    // The experts' picks, in their order.
    std::vector<platform::Json> recommendedCourses(quint64 userId) const;
    // The further plans (every series that is not a pick), in their order,
    // `limit` of them after skipping `offset`; `hasMore` tells whether any
    // follow.
    std::vector<platform::Json> otherSeries(quint64 userId, int offset, int limit, bool* hasMore) const;

    // --- Pages of courses -----------------------------------------------------
    // The structured items of one part of a page, in order, in the API's
    // item form.
    platform::Json contentItems(const QString& owner, quint64 ownerId, const QString& section) const;
    // A series' rows: {"guide_course" (when it has one), "sub_courses"}.
    platform::Json seriesRows(quint64 seriesId) const;
    // The "/api/course/suite_detail" payload for the user; Missing when
    // there is no such series.
    platform::Json seriesDetail(quint64 seriesId, quint64 userId) const;
    // The "/api/course/detail" payload for the user (the family's finish
    // records of the class among it); Missing when there is no such class.
    platform::Json classDetail(quint64 classId, quint64 userId) const;
    // The series of a guide class; 0 when there is no such guide.
    quint64 seriesOfGuide(quint64 guideId) const;
    // The "/api/course/guide_detail" payload; Missing when there is no
    // such guide.
    platform::Json guideDetail(quint64 guideId) const;

    // --- Collections --------------------------------------------------------
    // A series is collected with its own id and series id 0; a class with
    // its id and its series id (0 outside any series). Collecting twice or
    // uncollecting what is not collected changes nothing and succeeds.
    bool collect(quint64 userId, quint64 courseId, quint64 suiteId, double now);
    bool uncollect(quint64 userId, quint64 courseId, quint64 suiteId);
    bool isCollected(quint64 userId, quint64 courseId, quint64 suiteId) const;
    // The user's collected courses, newest first, `limit` of them after
    // skipping `offset`; `hasMore` tells whether any follow.
    std::vector<platform::Json> collectedCourses(quint64 userId, int offset, int limit, bool* hasMore) const;

    // --- Tasks --------------------------------------------------------------
    struct Task {
        quint64 id = 0;
        quint64 familyId = 0;
        quint64 classId = 0;
        quint64 suiteId = 0;
        qint64 day = 0; // first second of its day
        quint64 assignedBy = 0;
        quint64 assignedTo = 0;
        bool finished = false;
    };
    std::optional<Task> task(quint64 taskId) const;
    bool removeTask(quint64 taskId);
    bool assignTask(quint64 taskId, quint64 assignedTo);
    // The day map of the API for the family's tasks of the days starting
    // in [from, to): "<first second of the day>" -> {"has_completed",
    // "courses": task-course items}. Days without tasks are left out.
    platform::Json dayMap(quint64 familyId, qint64 from, qint64 to) const;

    // One parent's figures for the week starting at `weekStart`.
    struct WeekFigures {
        qint64 minutes = 0;
        qint64 times = 0;
        qint64 pending = 0;
    };
    WeekFigures weekFigures(quint64 userId, qint64 weekStart) const;

    // --- Messages -----------------------------------------------------------
    int unreadMessageCount(quint64 userId) const;

    // --- Media ----------------------------------------------------------------
    // A voice recording or video the service serves: its file name among
    // the sample media and its type.
    struct Media {
        QString name;
        QString kind; // "voice", "video"
        int seconds = 0;
        QString contentType;
    };
    std::optional<Media> media(const QString& name) const;

    // --- Pictures -----------------------------------------------------------
    struct Picture {
        QString uuid;
        int width = 0;
        int height = 0;
        int hue = 0;
        QString motif; // "banner", "cover", "card", "avatar", "photo"
    };
    std::optional<Picture> picture(const QString& uuid) const;

    // --- Accounts -------------------------------------------------------------
    // A user's account. Ids come from the store and are never given twice.
    struct Account {
        quint64 id = 0;
        QString phone;
        QString name;
        QString avatar;
        QString gender = QStringLiteral("unknown");
        bool filledUpProfile = false;
        quint64 spouseId = 0;
        QString babyStatus; // empty until set
        QString babyGender;
        qint64 babyBirthday = 0;
    };
    std::optional<Account> account(quint64 userId) const;
    std::optional<Account> accountWithPhone(const QString& phone) const;
    // A new account for a phone the store has not seen; nothing when the
    // write failed.
    std::optional<Account> addAccount(const QString& phone, const QString& name);
    // Writes every field of the account with its id.
    bool updateAccount(const Account& account);
    // The user a social account signs in; 0 for none.
    quint64 userOfSocialAccount(const QString& oauthType, const QString& accountId) const;
    bool bindSocialAccount(const QString& oauthType, const QString& accountId, quint64 userId);

    // Tokens are secrets: the store keeps only their SHA-256 and finds a
    // token presented by hashing it.
    static QString tokenHash(const QString& token);
    // A temporary token stands for a social account until a phone is
    // bound to it.
    bool addTempToken(const QString& token, const QString& oauthType, const QString& accountId, double now);
    // The social account (type, id) of a temporary token.
    std::optional<std::pair<QString, QString>> socialAccountOfTempToken(const QString& token) const;
    bool removeTempToken(const QString& token);
    struct Grant {
        quint64 userId = 0;
        double expiresAt = 0;
    };
    bool addGrant(quint64 userId, const QString& accessToken, const QString& refreshToken, double expiresAt);
    std::optional<Grant> grantOfAccessToken(const QString& accessToken) const;
    std::optional<Grant> grantOfRefreshToken(const QString& refreshToken) const;
    // Ends the grant either of whose tokens this is.
    bool endGrant(const QString& token);

    // --- Service notes ------------------------------------------------------
    // A few values the service keeps for itself; empty when unset.
    QString note(const QString& key) const;
    bool setNote(const QString& key, const QString& value);

private:
    std::vector<platform::Json> coursePage(const QString& select, const QVariantList& binds, quint64 userId,
                                           int limit, bool* hasMore) const;
    explicit ServiceStore(QString path, QString connection);
    QSqlDatabase database() const;
    platform::Result<void> configure();
    platform::Result<void> migrate(double now);
    platform::Json courseOfSeries(const QSqlQuery& row, quint64 userId) const;
    platform::Json courseOfClass(const QSqlQuery& row, quint64 userId) const;
    platform::Json tagsOf(quint64 seriesId) const;
    platform::Json shareInfo(const QString& title, const QString& content, const QVariant& url,
                             const QVariant& image) const;
    platform::Json finishRecords(quint64 classId, quint64 userId) const;

    // A path of the service as a whole address; anything else unchanged.
    QString wholeAddress(const QString& address) const;

    QString path_;
    QString connection_;
    QString serviceBase_;
    QString picturesBase_;
    int transactionDepth_ = 0;
    bool transactionFailed_ = false;
};
