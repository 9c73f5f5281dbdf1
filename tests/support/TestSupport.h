#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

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
