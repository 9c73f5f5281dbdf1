#pragma once

#include "platform/foundation/Lifetime.h"
#include "service/server/LocalService.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server of our own over a TCP (or TLS) listener. Qt's
// HTTP server class sets up TLS as soon as one is made, even one that only
// ever serves plain HTTP: that loads the TLS backend and libssl and reads
// the system's certificates, a large part of the app's whole start. Plain
// HTTP needs none of it, and TLS (useTls) is set up only when asked for.
//
// It reads requests one after another on each connection (request line,
// header fields, a body of Content-Length bytes), answers each in full, and
// keeps the connection open unless the client asked to close it. Whom a
// request comes from is settled on its header block: a refused caller's
// body is never read, and its connection is closed.
//
// Everything it holds is bounded (see LocalService for the rule that
// shares connections and bytes between clients): its own buffers by the
// header and body limits and the bytes held for all connections, Qt's by a
// small read buffer per socket. Its timers run on the thread it lives on:
// the main scheduler on the main thread, its own Qt timers elsewhere.
//
// A HEAD request is answered as the GET of its path would be, without the
// body.
class LocalService::Server : public QObject {
public:
    Server(LocalService& service, std::unique_ptr<QTcpServer> listener);
    ~Server() override;

    bool listen(const QHostAddress& address, quint16 port);
    // Serves on a socket that listens already, which it takes over.
    bool adopt(qintptr descriptor);
    quint16 port() const;
    QString errorString() const;
    // Connections whose request a Timeout fault holds and that are still
    // open.
    int heldCount() const;
    int connectionCount() const { return int(connections_.size()); }

private:
    struct Connection;
    enum class Step { Again, Wait, Gone };

    void accept();
    void serve(QTcpSocket* socket);
    Step readHead(QTcpSocket* socket, Connection& connection);
    Step readBody(QTcpSocket* socket, Connection& connection);
    // A body for a stream route, handed to its sink piece by piece.
    Step readStream(QTcpSocket* socket, Connection& connection);
    // Answers with the status and closes the connection once it is sent.
    void refuse(QTcpSocket* socket, const Answer& answer, bool headOnly = false);
    // The share checks on a header block let in, for `client`: a refusal
    // when its client has no room for it.
    std::optional<Answer> refuseOverShare(const Connection& connection, quint64 client, qsizetype announced) const;
    // Sends the answer (a file one in pieces, as the client takes them).
    Step respond(QTcpSocket* socket, Connection& connection, const Answer& answer, bool keepAlive);
    // The answer is out: closes or waits for the next request.
    Step answered(QTcpSocket* socket, Connection& connection, bool keepAlive);
    // Writes the next pieces of a file answer, as far ahead as allowed.
    Step sendFile(QTcpSocket* socket, Connection& connection);
    void sendMore(QTcpSocket* socket);
    // Makes the answer on a worker and sends it once it is made.
    // A stream's sink is kept until the answer's `then` has run.
    Step answerLater(QTcpSocket* socket, Connection& connection, Answer deferred, bool keepAlive,
                     std::unique_ptr<BodySink> sink = nullptr);
    // Closes at once, whatever is under way.
    void drop(QTcpSocket* socket);
    void forget(QTcpSocket* socket);
    // Counts this many bytes for the connection against kMaxHeldBytes and
    // its client's share; false, counting nothing, when there is no room.
    bool hold(Connection& connection, qsizetype bytes);
    // From now, the connection has `seconds` to send its next request
    // whole; trickling bytes buy no time.
    void startDeadline(QTcpSocket* socket, Connection& connection, double seconds = kRequestSeconds);
    void stopDeadline(Connection& connection);
    bool makeRoom();
    // Seconds on a monotonic clock: the main scheduler's on the main
    // thread (so that tests drive it), the system's elsewhere.
    double now() const;
    bool onMainThread() const;

    LocalService& service_;
    std::unique_ptr<QTcpServer> listener_;
    std::map<QTcpSocket*, Connection> connections_;
    qsizetype heldBytes_ = 0;
    // The part of heldBytes_ past each connection's kConnectionFreeBytes.
    qsizetype sharedBytes_ = 0;
    quint64 nextOrder_ = 0;
    // Answers made later whose `then` (and stream sink) wait for the
    // worker, by ticket; they go with the server.
    struct Finishing {
        std::function<Answer(Answer)> then;
        std::unique_ptr<BodySink> sink;
    };
    std::map<quint64, Finishing> finishing_;
    quint64 nextTicket_ = 0;
    QThreadPool workers_;
    int laterCount_ = 0;
};
