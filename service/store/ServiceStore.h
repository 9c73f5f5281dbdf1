#pragma once

#include "platform/foundation/Error.h"
#include "service/accounts/AccountStore.h"
#include "service/courses/CourseStore.h"
#include "service/finish/FinishStore.h"
#include "service/media/MediaStore.h"
#include "service/family/MessageStore.h"
#include "service/tasks/PlanStore.h"
#include "service/uploads/UploadStore.h"
#include "service/store/ServiceDatabase.h"

#include <QString>

#include <functional>
#include <memory>

// The service's data: one SQLite file (owner-only) over one connection,
// split by domain: the accounts and their grants, the courses and
// collections, the family's plan of tasks, the pictures and media, and the
// system messages. Each domain answers plain rows; the endpoints shape them into
// the API's answers. The schema's versions are one list (StoreSchema); a
// new file is seeded with a sample family in the transactions that make it.
//
// A store belongs to the thread that opened it (its connection does): it
// is made, used and ended there, and serves that thread's requests only.
class ServiceStore {
public:
    static constexpr int kSchemaVersion = 11;

    // Where the app's embedded service keeps its store: its private data
    // folder.
    static QString defaultPath();

    // Opens the store at `path` on the calling thread, creating it (mode
    // 0600) and the folder for its pictures beside it, and bringing its
    // schema up to date. A new store is seeded around `now` (seconds since
    // 1970, by the service's clock).
    static platform::Result<std::unique_ptr<ServiceStore>> open(const QString& path, double now);
    ~ServiceStore();
    ServiceStore(const ServiceStore&) = delete;
    ServiceStore& operator=(const ServiceStore&) = delete;

    QString path() const { return path_; }
    // The folder of picture files and their resized copies.
    QString picturesFolder() const;
    // The folder of uploaded files, each named by its key.
    QString uploadsFolder() const;
    // The user_version the file holds.
    int schemaVersion() const { return database_->userVersion(); }
    // Whether SQLite finds the file sound.
    bool isIntact() const { return database_->isIntact(); }

    // Runs `work` in one transaction over every domain: commits when it
    // returns true, else rolls back. A transaction inside another joins it.
    bool transaction(const std::function<bool()>& work) { return database_->transaction(work); }
    // Runs `work`, which only reads, over one state of the store.
    void snapshot(const std::function<void()>& work) { database_->snapshot(work); }

    AccountStore& accounts() { return accounts_; }
    const AccountStore& accounts() const { return accounts_; }
    CourseStore& courses() { return courses_; }
    const CourseStore& courses() const { return courses_; }
    PlanStore& plan() { return plan_; }
    const PlanStore& plan() const { return plan_; }
    const MediaStore& media() const { return media_; }
    MessageStore& messages() { return messages_; }
    const MessageStore& messages() const { return messages_; }
    UploadStore& uploads() { return uploads_; }
    FinishStore& finishes() { return finishes_; }
    const UploadStore& uploads() const { return uploads_; }

    // What the connection has compiled and run so far.
    sql::Connection::Counts statementCounts() const { return database_->sql().counts(); }
    // Changes whenever what the store holds may have changed: an answer
    // made under one mark can be given again while the mark stays.
    sql::Connection::ChangeMark changeMark() { return database_->sql().changeMark(); }

    // A few values the service keeps for itself; empty when unset.
    QString note(const QString& key) const;
    bool setNote(const QString& key, const QString& value);

private:
    ServiceStore(QString path, std::unique_ptr<ServiceDatabase> database);
    platform::Result<void> migrate(double now);

    QString path_;
    std::unique_ptr<ServiceDatabase> database_;
    AccountStore accounts_;
    CourseStore courses_;
    PlanStore plan_;
    MediaStore media_;
    MessageStore messages_;
    UploadStore uploads_;
    FinishStore finishes_;
};
