#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace platform::net {
class HttpClient;
}

// The app's own service when no other is configured: this app's API with
// its accounts, family store and pictures, for as long as the app runs, on
// a thread of its own with its own event loop and its own database
// connection. The main thread never runs its SQL, draws, encodes or writes
// its pictures, nor waits for any of it.
//
// It is reachable as soon as it is made: its loopback socket listens from
// the start (a bind, nothing more) and the key it answers to is made, so
// clients can be let in and requests sent at once. They wait in the
// socket's queue until start() has started the thread and it serves them.
// The thread first opens the store (on the first start: makes and seeds
// it), before it answers anything.
//
// Other programs and users of the machine reach loopback too, so it
// answers only requests that carry its key (LocalService::Callers::
// KeyHolders). Made, started and destroyed on the main thread.
class EmbeddedService {
public:
    struct Options {
        QString storePath;    // made on the first start
        QString clientSecret; // what every "/api/oauth/" request must carry
        QString mediaFolder;  // the lessons' recordings and videos
    };

    explicit EmbeddedService(Options options);
    // Ends the thread's loop, and waits for it to close the store.
    ~EmbeddedService();
    EmbeddedService(const EmbeddedService&) = delete;
    EmbeddedService& operator=(const EmbeddedService&) = delete;

    bool isListening() const { return port_ != 0; }
    QString baseUrl() const; // "http://127.0.0.1:PORT"
    // Lets a client in: from now on it sends the key with every request to
    // this service's origin.
    void admit(platform::net::HttpClient& client) const;
    // The whole address of one of its media files ("/media/<name>") with a
    // capability for it, as its answers name the file (see
    // LocalService::capabilityAddress).
    QString mediaAddress(const QString& path) const;

    // Starts the thread. Once.
    void start();
    // At exit: ends the thread's loop once the request it is answering is
    // answered, and waits up to `seconds` for that; whether it ended. It
    // answers nothing more, and the exit need not wait for the rest (the
    // store's closing, pictures being drawn): the store commits every
    // change before its answer goes out, and a change cut short is rolled
    // back when the store is next opened. Destroying the service waits
    // for all of it.
    bool stop(double seconds);
    // Whether the thread answers requests yet (its store opened or not).
    bool isServing() const { return serving_->load(); }

private:
    class Thread;

    Options options_;
    QByteArray accessKey_;
    // The listening socket until the thread takes it over; -1 after.
    int descriptor_ = -1;
    quint16 port_ = 0;
    std::shared_ptr<std::atomic<bool>> serving_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<Thread> thread_;
    bool stopped_ = false;
};
