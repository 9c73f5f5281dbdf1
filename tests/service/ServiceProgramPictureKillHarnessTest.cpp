// A harness rather than a timed test: the kylum-service program is killed
// (SIGKILL) 25 times while it resizes pictures (an uploaded photo's widths,
// and the widths of its own drawn pictures), each time in the middle of
// writing one, so that every kill leaves the write's temporary beside the
// pictures; after every start, nothing of them is left.
//
// A kill is timed by the write itself: the moment a temporary appears in
// the pictures folder the program is stopped (SIGSTOP), and it is killed
// only when the temporary is still there; otherwise it goes on and the
// next write is waited for.

#include "ServiceProgramProcess.h"

#include "platform/foundation/AtomicFile.h"
#include "service/media/ServicePictures.h"
#include "service/store/ServiceStore.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace service_program_picture_kill_harness_test {

using namespace platform;
using namespace service_program;

namespace {

constexpr int kKills = 25;
// Requests sent at a time, each for a width not asked before.
constexpr int kBatch = 3;
// More batches than any kill needs; past them the harness fails.
constexpr int kMaxBatchesPerKill = 100;
const QString kPhotoKey = QStringLiteral("0badcafe-0000-4000-8000-0000000d1e5e");
constexpr int kPhotoWidth = 3000;

// A photo whose copies take a while to write.
QByteArray photo() {
    QImage image(kPhotoWidth, 2000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = 0xFF000000u | quint32(((x ^ y) & 0xFF) << 16) | quint32((y * 255 / image.height()) << 8)
                      | quint32((x * 7 + y * 3) & 0xFF);
        }
    }
    return ServicePictures::encodeJpeg(image);
}

// Stops the process the moment a temporary of a write appears in the
// folder, and says which.
class StopAtWrite {
public:
    StopAtWrite(const QString& folder, qint64 pid) : pid_(pid_t(pid)) {
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(inotify_, 0);
        EXPECT_GE(::inotify_add_watch(inotify_, QFile::encodeName(folder).constData(), IN_CREATE), 0);
        EXPECT_EQ(::pipe2(wake_, O_CLOEXEC), 0);
        watcher_ = std::thread([this] { watch(); });
    }
    ~StopAtWrite() {
        [[maybe_unused]] const ssize_t woken = ::write(wake_[1], "x", 1);
        watcher_.join();
        ::close(inotify_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    StopAtWrite(const StopAtWrite&) = delete;
    StopAtWrite& operator=(const StopAtWrite&) = delete;

    bool stopped() const { return stopped_.load(); }
    // Valid once stopped() holds.
    QString temporary() const { return temporary_; }

private:
    void watch() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd fds[] = {{inotify_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
                return;
            }
            const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len > 0 && AtomicFile::isTemporaryName(QByteArray(event->name))) {
                    ::kill(pid_, SIGSTOP);
                    temporary_ = QFile::decodeName(event->name);
                    stopped_.store(true);
                    return;
                }
            }
        }
    }

    pid_t pid_;
    int inotify_ = -1;
    int wake_[2] = {-1, -1};
    std::thread watcher_;
    std::atomic<bool> stopped_ = false;
    QString temporary_;
};

// Whether the process has stopped on its signal.
bool isStopped(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) == "T";
}

QStringList temporariesIn(const QString& folder) {
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (AtomicFile::isTemporaryName(QFile::encodeName(name))) {
            found.push_back(name);
        }
    }
    return found;
}

} // namespace

TEST(ServiceProgramPictureKillHarness, KillsMidResizeLeaveNothingBesideThePicturesAfterARestart) {
    const QString folder = testing_support::makeTestFolder(QStringLiteral("service-picture-kills"));
    const QString storePath = folder + QStringLiteral("/service.sqlite");
    const QString settings = writeSettings(folder, storePath);
    QString pictures;
    {
        // A parent's photo, stored as an upload is, by the wall clock the
        // program reads: an upload older than its grace would be swept.
        const double now = double(QDateTime::currentSecsSinceEpoch());
        auto opened = ServiceStore::open(storePath, now);
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        ServiceStore& store = **opened;
        pictures = store.picturesFolder();
        const QString token = QStringLiteral("picture-kills-token");
        ASSERT_TRUE(store.uploads().issue(
            token, {AccountEndpoints::kMotherId, QStringLiteral("task_record"), now + 3600}, {kPhotoKey}, now));
        ASSERT_EQ(store.uploads().takeKey(token, kPhotoKey), UploadStore::Take::Taken);
        QFile file(store.uploadsFolder() + '/' + kPhotoKey);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(photo()), 0);
        file.close();
        ASSERT_TRUE(store.uploads().markStored(kPhotoKey, QStringLiteral("image/jpeg")));
    }
    // Widths from the photo's own down, and from the avatars' own down,
    // each asked once in the whole run, so that every request writes. Even
    // rounds resize the photo and odd ones the drawn avatars: the kills
    // leave temporaries of both kinds.
    int photoWidth = kPhotoWidth;
    const QString avatars[] = {AccountEndpoints::kMotherAvatar, AccountEndpoints::kFatherAvatar};
    int avatarWidths[] = {256, 256};
    QStringList leftByKills;
    for (int round = 0; round <= kKills; ++round) {
        Program program;
        ASSERT_TRUE(program.start({"--settings", settings}))
            << "round " << round << ": " << program.output().toStdString();
        // What a start leaves: no temporary, whichever kill left it.
        ASSERT_TRUE(temporariesIn(pictures).isEmpty())
            << "round " << round << ": " << temporariesIn(pictures).join(", ").toStdString();
        if (round == kKills) {
            EXPECT_EQ(program.terminate(), 0);
            break;
        }
        AppClient client(program);
        int answered = 0;
        std::vector<Subscription> asked;
        bool killed = false;
        for (int batch = 0; !killed; ++batch) {
            ASSERT_LT(batch, kMaxBatchesPerKill) << "round " << round << ": no write was caught under way";
            const auto stop = std::make_unique<StopAtWrite>(pictures, program.pid());
            for (int i = 0; i < kBatch; ++i) {
                const bool drawn = round % 2 != 0;
                const int avatar = int(asked.size() % 2);
                const QString name = drawn ? avatars[avatar] : kPhotoKey;
                const int width = drawn ? --avatarWidths[avatar] : --photoWidth;
                ASSERT_GT(width, 0);
                asked.push_back(
                    client.sendLater(net::HttpRequest::get(QUrl(program.baseUrl() + "/pictures/" + name
                                                                + QStringLiteral("?imageView2/2/w/%1").arg(width))),
                                     [&](const Json&) { ++answered; }));
            }
            ASSERT_TRUE(testing_support::waitUntil([&] { return stop->stopped() || answered == int(asked.size()); },
                                                   kWaitMilliseconds))
                << "round " << round;
            if (!stop->stopped()) {
                continue;
            }
            ASSERT_TRUE(testing_support::waitUntil([&] { return isStopped(program.pid()); }, kWaitMilliseconds));
            if (QFile::exists(pictures + '/' + stop->temporary())) {
                program.signal(SIGKILL);
                EXPECT_EQ(program.waitForEnd(), -1) << "round " << round;
                leftByKills.push_back(stop->temporary());
                killed = true;
            } else {
                // The write ended before the stop came: let it go on.
                program.signal(SIGCONT);
            }
        }
        asked.clear();
    }
    EXPECT_EQ(leftByKills.filter(QStringLiteral(".jpg.atomicwrite-")).size(), (kKills + 1) / 2)
        << "every kill while the photo was resized left its temporary";
    EXPECT_EQ(leftByKills.filter(QStringLiteral(".png.atomicwrite-")).size(), kKills / 2)
        << "every kill while the avatars were drawn left its temporary";
    for (const QString& name : leftByKills) {
        EXPECT_FALSE(QFile::exists(pictures + '/' + name)) << name.toStdString();
    }
}

} // namespace service_program_picture_kill_harness_test
