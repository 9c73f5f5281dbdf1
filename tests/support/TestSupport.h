#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <future>

namespace testing_support {

// The app version every test program runs as, set by the test main before
// anything reads it (the device record keeps the first version it sees).
// Not empty, so that what carries the version (the API's "App-Version", the
// patch script's address, the user agent) can be checked for real.
inline const QString kAppVersion = QStringLiteral("2.7.1");

// A fresh folder for one test, inside this test process's private home
// (never the shared /tmp). Removed with the process's home at exit.
QString makeTestFolder(const QString& name);

// A fresh owner-only folder with a short path, for local sockets: their
// addresses hold at most 107 bytes, which a deep build tree can exceed.
// Lives under socketRoot(), removed at exit.
QString makeSocketFolder(const QString& name);
// Empty until the first socket folder is made.
QString socketRoot();

// The private home that the test main set the XDG folders to.
QString testHome();

// Lets real I/O happen: processes Qt events and runs the main scheduler's
// due work (main-queue hops) until done() holds, for at most
// maxMilliseconds of wall time. Never moves the manual clock. Returns
// whether done() held.
bool waitUntil(std::function<bool()> done, int maxMilliseconds = 5000);

// Runs a blocking call on a thread of its own while this thread serves its
// events and main queue as waitUntil does: for a call whose other end this
// thread serves (a later start of the app handing over to the running one
// in the same test). The call must end by itself; its result is awaited.
template <class Work>
auto onAnotherThread(Work work) {
    auto result = std::async(std::launch::async, std::move(work));
    waitUntil([&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
    return result.get();
}

} // namespace testing_support
