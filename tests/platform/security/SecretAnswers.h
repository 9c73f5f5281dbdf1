/*
 * Test helper that turns each secret-store answer into one text line in a shared log, so a test
 * can compare a whole sequence of answers in one assertion. Every callback from done() or
 * readDone() captures this object, so it must outlive every answer it is handed.
 */
#pragma once

#include "platform/security/SecretStore.h"

#include <QString>

#include <vector>

namespace testing_support {

// Records each answer of a secret store in arrival order, as
// "<operation> <status>[ <secret>]".
class SecretAnswers {
public:
    using SecretStore = platform::SecretStore;
    using Status = SecretStore::Status;

    SecretStore::Done done(const QString& what) {
        return [this, what](Status status) { log.push_back(what + " " + name(status)); };
    }
    SecretStore::ReadDone readDone(const QString& what) {
        return [this, what](const SecretStore::ReadResult& result) {
            log.push_back(what + " " + name(result.status)
                          + (result.secret.isEmpty() ? QString() : " " + QString::fromUtf8(result.secret)));
        };
    }
    std::vector<QString> log;

private:
    static QString name(Status status) {
        switch (status) {
        case Status::Ok:
            return "ok";
        case Status::NotFound:
            return "not-found";
        case Status::NoKeyring:
            return "no-keyring";
        }
        // Reached only if status holds a value outside the three handled cases.
        return "?";
    }
};

} // namespace testing_support
