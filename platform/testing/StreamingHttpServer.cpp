/*
 * Runs a loopback HTTP server that serves one connection at a time on its own thread. The
 * constructor binds a free port and starts serve(), which accepts each client and hands it to
 * serveOne(). serveOne() reads the request head and streams the fixed answer. The counters are
 * atomics because tests read them from another thread. The destructor sets stopping_ and shuts the
 * sockets down so that blocked accept, recv and send calls return before the join.
 */
#include "platform/testing/StreamingHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace platform::net {

StreamingHttpServer::StreamingHttpServer(Answer answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port is still 0, so the kernel picks a free port; getsockname below reads it back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 8) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // On any set-up failure no thread starts and port_ stays 0.
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

StreamingHttpServer::~StreamingHttpServer() {
    stopping_ = true;
    if (listener_ >= 0) {
        ::shutdown(listener_, SHUT_RDWR); // wakes accept()
    }
    // client_ is read once, so the descriptor that is shut down is the one checked against -1,
    // even while serve() resets it.
    if (const int client = client_; client >= 0) {
        ::shutdown(client, SHUT_RDWR); // wakes recv() and send()
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

QByteArray StreamingHttpServer::baseUrl() const {
    return "http://127.0.0.1:" + QByteArray::number(port_);
}

void StreamingHttpServer::serve() {
    while (!stopping_) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        client_ = client;
        // Checked again after client_ is published: the destructor may have read -1 just before,
        // and this shutdown makes serveOne end promptly.
        if (stopping_) {
            ::shutdown(client, SHUT_RDWR);
        }
        const bool whole = serveOne(client);
        client_ = -1;
        ::close(client);
        // A connection counts as cut only when serveOne reports an unfinished body; a client that
        // sent no full request counts as whole.
        cutByClient_ += whole ? 0 : 1;
        ++ended_;
    }
}

// False when the client went away before the whole body was sent.
bool StreamingHttpServer::serveOne(int client) {
    // A stuck client must not hold the destructor for ever.
    const timeval limit{10, 0};
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    QByteArray request;
    char buffer[4096];
    // Reads only until the blank line ending the request head. The request is never parsed, so
    // every path and method gets the same answer.
    while (!request.contains("\r\n\r\n")) {
        const ssize_t received = ::recv(client, buffer, sizeof buffer, 0);
        if (received <= 0) {
            return true; // nothing asked, nothing cut
        }
        request.append(buffer, received);
    }
    QByteArray head =
        "HTTP/1.1 " + answer_.status + "\r\nContent-Type: application/json\r\nConnection: close\r\n" + answer_.headers;
    // When contentLength is negative no length is sent, and Connection: close lets the client take
    // the close as the body's end.
    if (answer_.contentLength >= 0) {
        head += "Content-Length: " + QByteArray::number(answer_.contentLength) + "\r\n";
    }
    head += "\r\n";
    const auto sendAll = [client](const char* data, qsizetype size, std::atomic<qint64>* counter) {
        while (size > 0) {
            const ssize_t sent = ::send(client, data, size_t(size), MSG_NOSIGNAL);
            if (sent <= 0) {
                if (sent < 0 && errno == EINTR) {
                    continue;
                }
                return false;
            }
            data += sent;
            size -= sent;
            if (counter) {
                *counter += sent;
            }
        }
        return true;
    };
    if (!sendAll(head.constData(), head.size(), nullptr)) {
        return false;
    }
    for (qint64 i = 0; i < answer_.repeat; ++i) {
        // stopping_ is checked between pieces, so a large repeat ends soon after destruction
        // starts. bytesSent_ counts only body bytes, never the head.
        if (stopping_ || !sendAll(answer_.piece.constData(), answer_.piece.size(), &bytesSent_)) {
            return false;
        }
    }
    ::shutdown(client, SHUT_WR);
    // Waits for the client to close its end, so that it reads everything.
    while (::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    return true;
}

} // namespace platform::net
