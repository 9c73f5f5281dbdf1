#pragma once

// The kylum-service program as the service benchmarks start it: a process
// of its own over a fresh store in which the two sample parents hold
// grants, reached on loopback with the program's key.

#include "service/accounts/AccountEndpoints.h"
#include "service/store/ServiceStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#include <functional>
#include <string>

namespace service_program_bench {

constexpr int kParents = 2;
constexpr int kStartMilliseconds = 60000;
inline const QByteArray kAccessKey = QByteArrayLiteral("bench-key-of-the-service-program-0123456789");
inline const QString kClientSecret = QStringLiteral("bench-secret-of-the-service-program-0123456789");
// Grants the bench writes into the store for the sample parents.
inline const char* const kTokens[kParents] = {"benchmother000000000000000000000000000a",
                                              "benchfather000000000000000000000000000a"};
inline const quint64 kParentIds[kParents] = {AccountEndpoints::kMotherId, AccountEndpoints::kFatherId};

// The program over a fresh store holding the bench's grants.
struct Program {
    QTemporaryDir folder;
    QProcess process;
    quint16 port = 0;

    // `seed` adds to the store before the program opens it.
    bool start(const std::function<bool(ServiceStore&)>& seed = {}) {
        const QString store = folder.path() + QStringLiteral("/service.sqlite");
        {
            auto opened = ServiceStore::open(store, double(QDateTime::currentSecsSinceEpoch()));
            if (!opened.ok()) {
                return false;
            }
            for (int p = 0; p < kParents; ++p) {
                opened.value()->accounts().addGrant(kParentIds[p], QString::fromLatin1(kTokens[p]),
                                                    QString::fromLatin1(kTokens[p]) + QStringLiteral("r"),
                                                    double(QDateTime::currentSecsSinceEpoch()) + 24 * 3600.0);
            }
            if (seed && !seed(*opened.value())) {
                return false;
            }
        }
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(KYLUM_SERVICE_PROGRAM),
                      {"--store", store, "--port", "0", "--address", "127.0.0.1", "--access-key",
                       QString::fromLatin1(kAccessKey), "--client-secret", kClientSecret});
        static const QRegularExpression listening(QStringLiteral("listening on http://[^:]+:(\\d+)\\n"));
        QByteArray said;
        while (process.waitForReadyRead(kStartMilliseconds)) {
            said += process.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(said));
            if (match.hasMatch()) {
                port = quint16(match.captured(1).toUInt());
                return true;
            }
        }
        return false;
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(kStartMilliseconds);
        }
    }
};

inline qint64 residentBytes(qint64 pid) {
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return statm.readAll().split(' ').value(1).toLongLong() * qint64(::sysconf(_SC_PAGESIZE));
}

// A GET of the program's, with its key and, when given, a parent's grant.
inline std::string programGet(quint16 port, const std::string& target, const char* token = nullptr) {
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                          + "\r\nX-Service-Key: " + kAccessKey.toStdString() + "\r\n";
    if (token) {
        request += std::string("Authorization: Bearer ") + token + "\r\n";
    }
    return request + "\r\n";
}

} // namespace service_program_bench
