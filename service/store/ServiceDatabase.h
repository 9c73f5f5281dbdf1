#pragma once

#include "platform/foundation/Error.h"
#include "service/store/SqlConnection.h"

#include <QString>

#include <functional>
#include <memory>

// The one connection to the service's SQLite file that a store works
// through, in WAL mode with a full sync at every commit, so that a killed
// process leaves either the state before a write or the state after it,
// never a mix.
//
// A connection belongs to the thread that opened it: a store is made, used
// and ended on one thread, and a service that serves from several threads
// opens one store on each.
class ServiceDatabase {
public:
    // Opens (creating) the file at `path` on the calling thread.
    static platform::Result<std::unique_ptr<ServiceDatabase>> open(const QString& path);
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase&) = delete;
    ServiceDatabase& operator=(const ServiceDatabase&) = delete;

    sql::Connection& sql() { return *sql_; }

    // Runs `work` in one transaction: commits when it returns true, else
    // rolls back. A transaction inside another joins it, and a failed inner
    // one fails the whole. False when the work or the commit failed.
    bool transaction(const std::function<bool()>& work);

    // Runs `work`, which only reads, in one read transaction: its reads see
    // one state of the file, and take the file's read lock once rather
    // than once a statement. Inside a transaction, the work joins it.
    void snapshot(const std::function<void()>& work);

    // The user_version the file holds.
    int userVersion();
    // Whether SQLite finds the file sound.
    bool isIntact();

private:
    ServiceDatabase();
    platform::Result<void> configure();

    std::unique_ptr<sql::Connection> sql_;
    int transactionDepth_ = 0;
    bool transactionFailed_ = false;
};
