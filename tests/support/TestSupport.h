#pragma once

#include <QByteArray>
#include <QString>

class QGuiApplication;

#include <chrono>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

// Runs a test program's tests in the application that `makeApplication`
// makes, each on a fresh manual clock, in a private home. A test program's main.
using ApplicationMaker = std::function<std::unique_ptr<QGuiApplication>(int& argc, char** argv)>;
int runTestProgram(int argc, char** argv, const ApplicationMaker& makeApplication);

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

// How many times longer than on an idle machine a test may take to see
// what must come: KYLUM_TEST_TIME_SCALE, which the test build sets (higher
// under the sanitizers), else 1.
double timeScale();

// The bound of a wait for something that must come. It only ends a test
// that would otherwise hang and never decides a pass, so it is generous: a
// loaded machine under the sanitizers may take many seconds for a request.
inline constexpr int kHangMilliseconds = 30000;

// `milliseconds` of an idle machine, scaled by timeScale(): for the bounds
// of blocking waits (a process's output, a socket's connection).
int scaledMilliseconds(int milliseconds);

// Lets real I/O happen: processes Qt events and runs the main scheduler's
// due work (main-queue hops) until done() holds, for at most
// scaledMilliseconds(maxMilliseconds) of wall time. Never moves the manual
// clock. Returns whether done() held.
bool waitUntil(std::function<bool()> done, int maxMilliseconds = kHangMilliseconds);

// waitUntil that also lets the background pool finish each round: for what
// a decode or a file read on another thread must hand back first (a
// picture arriving, a thumbnail made).
bool waitUntilWithBackground(std::function<bool()> done, int maxMilliseconds = kHangMilliseconds);

// The manual clock moved by `seconds` in `steps` even steps: for what
// must see the frames in between (a gesture's velocity, a picture checked
// once the motion stops), where one jump would skip them.
void advanceInSteps(double seconds, int steps);

// The manual clock moved `step` seconds at a time while moving() holds,
// for at most `limitSeconds`: lets a motion (a flick, a page turn) run out.
void advanceWhile(const std::function<bool()>& moving, double step, double limitSeconds);

// Runs a blocking call on a thread of its own while this thread serves its
// events and main queue as waitUntil does: for a call whose other end this
// thread serves (a later start of the app handing over to the running one
// in the same test). The call must end by itself; its result is awaited.
template <class Work>
auto onAnotherThread(Work work) {
    auto result = std::async(std::launch::async, std::move(work));
    waitUntil([&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return result.get();
}
// Puts the named environment variables back as they were (set or not) when
// it goes, whatever the test did to them.
class RestoredEnvironment {
public:
    explicit RestoredEnvironment(std::initializer_list<const char*> names);
    ~RestoredEnvironment();
    RestoredEnvironment(const RestoredEnvironment&) = delete;
    RestoredEnvironment& operator=(const RestoredEnvironment&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// While it lives, files::read fails with the error code `fault` answers for
// a path (0 reads normally).
class ReadFault {
public:
    explicit ReadFault(std::function<int(const QString& path)> fault);
    ~ReadFault();
    ReadFault(const ReadFault&) = delete;
    ReadFault& operator=(const ReadFault&) = delete;
};

} // namespace testing_support
