#pragma once

// The kylum-service program as its tests run it: a real process, started
// with a settings file or arguments, its output gathered as it comes, and
// raw HTTP exchanges with it over loopback.

#include "api/KYEndpoints.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpClient.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <csignal>
#include <map>
#include <optional>

namespace service_program {

// Bounds on waits for the program: a program that stopped talking is a
// failure, not a wait.
constexpr int kWaitMilliseconds = 30000;

inline const QByteArray kAccessKey = QByteArrayLiteral("k3y-for-the-service-program-tests-0123456789");
inline const QString kClientSecret = QStringLiteral("s3cret-of-the-service-program-tests-9876543210");

// A settings file (owner-only) for a program over `storePath` on a port the
// system picks, with the tests' key and secret.
inline QString writeSettings(const QString& folder, const QString& storePath,
                             platform::Json extra = platform::Json::object()) {
    platform::Json settings = platform::Json::object({{QStringLiteral("store"), storePath},
                                                      {QStringLiteral("port"), 0},
                                                      {QStringLiteral("access_key"), QString::fromLatin1(kAccessKey)},
                                                      {QStringLiteral("client_secret"), kClientSecret}});
    for (const auto& [key, value] : extra.members()) {
        settings.set(key, value);
    }
    const QString path = folder + QStringLiteral("/service-settings.json");
    EXPECT_TRUE(platform::files::writeAtomically(path, settings.dump()).ok());
    return path;
}

class Program {
public:
    Program() = default;
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kWaitMilliseconds);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Starts it; true once it said where it listens. A start after an
    // earlier run reads only what the new run says: the earlier run's
    // "listening on" would otherwise be taken for the new one's.
    bool start(const QStringList& arguments) {
        out_.clear();
        err_.clear();
        baseUrl_.clear();
        port_ = 0;
        process_.start(QStringLiteral(KYLUM_SERVICE_PROGRAM), arguments);
        if (!process_.waitForStarted(kWaitMilliseconds)) {
            return false;
        }
        static const QRegularExpression listening(QStringLiteral("listening on (http://[^:]+:(\\d+))\\n"));
        QRegularExpressionMatch match;
        testing_support::waitUntil(
            [&] {
                gather();
                match = listening.match(QString::fromUtf8(out_));
                return match.hasMatch() || process_.state() == QProcess::NotRunning;
            },
            kWaitMilliseconds);
        if (!match.hasMatch()) {
            return false;
        }
        baseUrl_ = match.captured(1);
        port_ = quint16(match.captured(2).toUInt());
        return true;
    }
    // Starts it with arguments that must stop it, and waits for its end.
    int runToEnd(const QStringList& arguments) {
        process_.start(QStringLiteral(KYLUM_SERVICE_PROGRAM), arguments);
        return waitForEnd();
    }

    void signal(int number) { ::kill(pid_t(process_.processId()), number); }
    // SIGTERM; the exit code once it ended by itself, -1 after a crash.
    int terminate() {
        signal(SIGTERM);
        return waitForEnd();
    }
    int waitForEnd() {
        // It may have ended while the loop served something else.
        EXPECT_TRUE(process_.state() == QProcess::NotRunning || process_.waitForFinished(kWaitMilliseconds));
        gather();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    qint64 pid() const { return process_.processId(); }

    QString baseUrl() const { return baseUrl_; }
    quint16 port() const { return port_; }
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(port_); }

    // Everything it wrote so far, its output then its error output.
    QByteArray output() {
        gather();
        return out_ + err_;
    }
    QByteArray errorOutput() {
        gather();
        return err_;
    }

    // The validation code it logged for the phone after `from` bytes of its
    // error output; empty when none came.
    QString validationCode(const QString& phone, qsizetype from = 0) {
        const QRegularExpression logged(QStringLiteral("code (\\d{6}) for ") + QRegularExpression::escape(phone));
        QRegularExpressionMatch match;
        testing_support::waitUntil(
            [&] {
                gather();
                match = logged.match(QString::fromUtf8(err_.mid(from)));
                return match.hasMatch();
            },
            kWaitMilliseconds);
        return match.hasMatch() ? match.captured(1) : QString();
    }

private:
    void gather() {
        out_ += process_.readAllStandardOutput();
        err_ += process_.readAllStandardError();
    }

    QProcess process_;
    QByteArray out_;
    QByteArray err_;
    QString baseUrl_;
    quint16 port_ = 0;
};

// One request on a connection of its own, answered with the connection
// closed after it; the whole answer (status line, header, body), or what
// came before the service closed the connection.
inline QByteArray exchange(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kWaitMilliseconds)) {
        return {};
    }
    socket.write(request);
    QByteArray answer;
    testing_support::waitUntil(
        [&] {
            if (socket.isReadable()) {
                answer += socket.readAll();
            }
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        kWaitMilliseconds);
    return socket.isReadable() ? answer + socket.readAll() : answer;
}

// A request with the connection to close after it.
inline QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& host,
                          const QList<QByteArray>& headers = {}, const QByteArray& body = {}) {
    QByteArray bytes = method + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    for (const QByteArray& header : headers) {
        bytes += header + "\r\n";
    }
    if (!body.isEmpty()) {
        bytes += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\n";
    }
    return bytes + "\r\n" + body;
}

inline int statusOf(const QByteArray& answer) {
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

inline QByteArray bodyOf(const QByteArray& answer) {
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

inline QByteArray keyHeader(const QByteArray& key = kAccessKey) {
    return "X-Service-Key: " + key;
}

// An app's client: it sends the key to the program's origin, as the app
// does with service_key set.
class AppClient {
public:
    explicit AppClient(const Program& program) : base_(program.baseUrl()) {
        client_.setOriginHeaders(QUrl(base_), {{LocalService::kAccessKeyHeader, kAccessKey}});
    }

    platform::Json send(platform::net::HttpRequest request) {
        std::optional<platform::Json> answer;
        auto subscription = sendLater(std::move(request), [&](const platform::Json& json) { answer = json; });
        EXPECT_TRUE(testing_support::waitUntil([&] { return answer.has_value(); }, kWaitMilliseconds));
        return answer.value_or(platform::Json());
    }
    // Sends without waiting; `done` hears the answer's JSON (nothing after
    // a transport failure) unless the subscription ended first.
    platform::Subscription sendLater(platform::net::HttpRequest request,
                                     std::function<void(const platform::Json&)> done) {
        if (!token_.isEmpty()) {
            request.headers.emplace_back("Authorization", "Bearer " + token_);
        }
        return client_.send(request, [done = std::move(done)](const platform::net::HttpResponse& response) {
            const platform::Result<platform::Json> json = response.json();
            done(json.ok() ? *json : platform::Json());
        });
    }
    platform::Subscription postLater(const QString& path, const platform::net::FormParams& fields,
                                     std::function<void(const platform::Json&)> done) {
        return sendLater(platform::net::HttpRequest::formPost(QUrl(base_ + path), fields), std::move(done));
    }
    platform::Json post(const QString& path, const platform::net::FormParams& fields) {
        return send(platform::net::HttpRequest::formPost(QUrl(base_ + path), fields));
    }
    platform::Json get(const QString& path, const platform::net::FormParams& query = {}) {
        return send(platform::net::HttpRequest::get(QUrl(base_ + path), query));
    }
    // Signs in by phone with the code the program logged.
    bool signIn(Program& program, const QString& phone) {
        const qsizetype logged = program.errorOutput().size();
        if (post(api::sendValidationCode.path, {{"type", "sms"}, {"mobile_phone", phone}})["code"].intValue() != 0) {
            return false;
        }
        const platform::Json grant =
            post(api::token.path, {{"grant_type", "validation_code"},
                                   {"client_id", AccountEndpoints::kClientId},
                                   {"client_secret", kClientSecret},
                                   {"username", phone},
                                   {"validation_code", program.validationCode(phone, logged)}});
        token_ = grant["access_token"].stringValue().toUtf8();
        return !token_.isEmpty();
    }
    // The access token of the last sign-in (empty before one).
    const QByteArray& token() const { return token_; }
    platform::net::HttpClient& client() { return client_; }

private:
    QString base_;
    platform::net::HttpClient client_;
    QByteArray token_;
};

// The family's tasks of the home answer by id.
inline std::map<quint64, platform::Json> tasksOf(const platform::Json& home) {
    std::map<quint64, platform::Json> tasks;
    for (const auto& [day, value] : home["task_courses"].members()) {
        for (const platform::Json& item : value["courses"].toArray()) {
            tasks[item["task"]["id"].uint64Value()] = item;
        }
    }
    return tasks;
}

} // namespace service_program
