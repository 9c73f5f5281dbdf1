#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>

namespace platform::net {

// An HTTP server on 127.0.0.1, on a thread of its own with blocking
// sockets, for tests and benchmarks of what a client does with an answer
// too large to take: it answers every request with the same head and a body
// sent in pieces for as long as the client keeps reading, and counts the
// bytes that left. It never waits on the caller's event loop, so the
// client's thread is free to fall behind. Connections are served one after
// another; the destructor ends the one in progress and joins the thread.
class StreamingHttpServer {
public:
    struct Answer {
        // Extra header lines, each ending in "\r\n" (a Content-Encoding, say).
        QByteArray headers;
        // Announced as Content-Length when zero or more; without one, the
        // end of the connection ends the body.
        qint64 contentLength = -1;
        // The body: this piece, `repeat` times over.
        QByteArray piece;
        qint64 repeat = 1;
        // The status line's code and reason.
        QByteArray status = "200 OK";
    };

    explicit StreamingHttpServer(Answer answer);
    ~StreamingHttpServer();
    StreamingHttpServer(const StreamingHttpServer&) = delete;
    StreamingHttpServer& operator=(const StreamingHttpServer&) = delete;

    quint16 port() const { return port_; }
    QByteArray baseUrl() const; // "http://127.0.0.1:PORT"

    // Body bytes the server managed to send, over every connection.
    qint64 bytesSent() const { return bytesSent_; }
    // Connections that ended, and of those, how many the client closed
    // before the whole body was sent.
    int connectionsEnded() const { return ended_; }
    int connectionsCutByClient() const { return cutByClient_; }

private:
    void serve();
    bool serveOne(int client);

    Answer answer_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<int> client_ = -1;
    std::atomic<bool> stopping_ = false;
    std::atomic<qint64> bytesSent_ = 0;
    std::atomic<int> ended_ = 0;
    std::atomic<int> cutByClient_ = 0;
    std::thread thread_;
};

} // namespace platform::net
