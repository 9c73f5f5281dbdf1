// The kylum-service program, run as people run it: a process of its own
// over a store in the test's folder, reached over loopback.

#include "ServiceProgramProcess.h"

#include "api/KYEndpoints.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include <map>
#include <optional>

namespace service_program_test {

using namespace platform;
using namespace platform::net;
using namespace service_program;
using testing_support::waitUntil;

namespace {

// Keeps only the permission bits, including setuid, setgid and sticky. A failed stat gives 07777,
// so a missing file never matches the 0600 or 0700 the tests expect.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// The program's resident memory in bytes; -1 once it is gone.
qint64 residentBytes(qint64 pid) {
    // The file opens only while the process exists, so a closed file means the program is gone.
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The second field of statm is the resident page count. For example, "5000 1200 …" with
    // 4096-byte pages gives 1200 × 4096 = 4,915,200 bytes; a missing field reads as 0.
    return statm.readAll().split(' ').value(1).toLongLong() * qint64(::sysconf(_SC_PAGESIZE));
}

// Whatever the program said, its key and secret are not in it.
void expectNoSecretsIn(const QByteArray& output) {
    // The secret is a QString, so it is checked in UTF-8 against the program's raw output bytes.
    EXPECT_FALSE(output.contains(kAccessKey)) << output.toStdString();
    EXPECT_FALSE(output.contains(kClientSecret.toUtf8())) << output.toStdString();
}

// Each test gets its own folder. The store sits one folder further down, so the program has to
// make that folder itself, and its mode is checked later.
class ServiceProgramTest : public ::testing::Test {
protected:
    QString folder = testing_support::makeTestFolder(QStringLiteral("service-program"));
    QString storePath = folder + QStringLiteral("/data/service.sqlite");
};

// A client that says what it likes, as fast as the program takes it, with
// plain blocking sockets (each call bounded by kWaitMilliseconds).
class HostileClient {
public:
    // The timeouts make a blocked send or recv fail with EAGAIN instead of hanging. The bound is
    // whole seconds, because the microseconds are left at 0.
    explicit HostileClient(quint16 port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const timeval bound{kWaitMilliseconds / 1000, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        // Loopback only. A failed connect is recorded, but the test goes on, and later calls on
        // the socket then fail fast.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    // The client owns the descriptor and closes it once. Copies are deleted so that two objects
    // never close the same descriptor.
    ~HostileClient() { ::close(fd_); }
    HostileClient(const HostileClient&) = delete;
    HostileClient& operator=(const HostileClient&) = delete;

    // The header block, then up to `bodyBytes` of body, until the program
    // stops taking them.
    void send(const QByteArray& headerBlock, qsizetype bodyBytes) {
        // If the program closes or stops reading during the header block, no body is attempted.
        if (!sendAll(headerBlock.constData(), headerBlock.size())) {
            return;
        }
        // One 64 KiB buffer is built once and reused for every body.
        static const QByteArray chunk(64 * 1024, 'x');
        // The last chunk is trimmed to what is left. A 15 MiB body is exactly 240 chunks, a 100
        // KiB one is 64 KiB then 36 KiB, and 0 bytes sends nothing.
        for (qsizetype sent = 0; sent < bodyBytes; sent += chunk.size()) {
            if (!sendAll(chunk.constData(), std::min(chunk.size(), bodyBytes - sent))) {
                return;
            }
        }
    }
    // The first bytes the program sent, however much more it has to send.
    QByteArray firstBytes() {
        // One recv of at most 4096 bytes is enough for the status line. A timeout, close or error
        // gives an empty array.
        char bytes[4096];
        const ssize_t got = ::recv(fd_, bytes, sizeof bytes, 0);
        return got > 0 ? QByteArray(bytes, got) : QByteArray();
    }
    // What the program answered before it closed the connection.
    QByteArray answer() {
        // Reads until the program closes (recv returns 0) or an error ends the loop.
        QByteArray answer;
        char bytes[4096];
        ssize_t got = 0;
        while ((got = ::recv(fd_, bytes, sizeof bytes, 0)) > 0) {
            answer.append(bytes, got);
        }
        // A timeout (EAGAIN) means the program kept the connection open past the bound. Other
        // errors, such as a reset after the program cut a body short, still count as closed.
        EXPECT_NE(got < 0 ? errno : 0, EAGAIN) << "the connection was left open";
        return answer;
    }

private:
    // Loops because send may take only part of the data. MSG_NOSIGNAL turns a write to a closed
    // connection into an error return instead of a SIGPIPE that would end the test process.
    bool sendAll(const char* data, qsizetype size) {
        while (size > 0) {
            const ssize_t sent = ::send(fd_, data, size_t(size), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            data += sent;
            size -= sent;
        }
        return true;
    }

    int fd_;
};

} // namespace

TEST_F(ServiceProgramTest, RefusesToStartWithoutWhatItNeedsAndSaysWhy) {
    const QString key = QString::fromLatin1(kAccessKey);
    // Where the store cannot be: its folder would be a file.
    const QString fileInTheWay = folder + QStringLiteral("/not-a-folder");
    // A plain file where the store's folder would have to be, so a store path below it cannot be
    // created.
    ASSERT_TRUE(files::writeAtomically(fileInTheWay, "x").ok());
    // A settings file that holds both secrets and is readable by group and others (0644). The
    // program must refuse it and ask for mode 600.
    const QString openSettings = folder + QStringLiteral("/open-settings.json");
    ASSERT_TRUE(
        files::writeAtomically(
            openSettings,
            Json::object({{"store", storePath}, {"port", 0}, {"access_key", key}, {"client_secret", kClientSecret}})
                .dump())
            .ok());
    ASSERT_EQ(::chmod(QFile::encodeName(openSettings).constData(), 0644), 0);
    struct Case {
        const char* name;
        QStringList arguments;
        // A piece of text the refusal message has to contain.
        const char* said;
    };
    const Case cases[] = {
        {"nothing given", {}, "--store"},
        {"no key", {"--store", storePath, "--port", "0", "--client-secret", kClientSecret}, "--access-key"},
        {"no secret", {"--store", storePath, "--port", "0", "--access-key", key}, "--client-secret"},
        {"no store", {"--port", "0", "--access-key", key, "--client-secret", kClientSecret}, "--store"},
        {"no port", {"--store", storePath, "--access-key", key, "--client-secret", kClientSecret}, "--port"},
        {"a key anyone could guess",
         {"--store", storePath, "--port", "0", "--access-key", "short", "--client-secret", kClientSecret},
         "access key"},
        {"an address that is every address",
         {"--store", storePath, "--port", "0", "--address", "0.0.0.0", "--access-key", key, "--client-secret",
          kClientSecret},
         "address"},
        {"secrets in a file others can read", {"--settings", openSettings}, "chmod 600"},
        {"an unwritable store",
         {"--store", fileInTheWay + "/service.sqlite", "--port", "0", "--access-key", key, "--client-secret",
          kClientSecret},
         "cannot be opened for writing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program;
        // runToEnd gives the exit code; any refusal must be a nonzero code above 0.
        EXPECT_GT(program.runToEnd(c.arguments), 0);
        const QByteArray output = program.output();
        EXPECT_TRUE(output.contains(c.said)) << output.toStdString();
        // No case may get as far as listening.
        EXPECT_FALSE(output.contains("listening on")) << output.toStdString();
        expectNoSecretsIn(output);
    }
    // Several cases name storePath, yet every one is refused before the store is opened or its
    // folder is made.
    EXPECT_FALSE(QFileInfo::exists(storePath)) << "nothing was made";
}

TEST_F(ServiceProgramTest, AnswersOnlyRequestsWithItsKeyNamingItsAddressAndKeepsItsStorePrivate) {
    Program program;
    // writeSettings puts the key, secret, store and address into a settings file for the program.
    ASSERT_TRUE(program.start({"--settings", writeSettings(folder, storePath)})) << program.output().toStdString();
    // The address and port the program answers to, in the form of a Host header.
    const QByteArray host = program.host();
    const QByteArray initInfo = api::initInfo.path;
    struct Case {
        const char* name;
        QByteArray host;
        QList<QByteArray> headers;
        int status;
    };
    // Each case differs from the accepted one in a single respect. The key must match whole (a
    // one-character-short prefix fails), and the Host must name this program's own address or
    // localhost, with its own port.
    const Case cases[] = {
        {"no key", host, {}, 403},
        {"a wrong key", host, {keyHeader("k3y-for-the-service-program-tests-0123456788")}, 403},
        {"the key cut short", host, {keyHeader(kAccessKey.chopped(1))}, 403},
        {"a foreign host", "evil.example:" + QByteArray::number(program.port()), {keyHeader()}, 403},
        {"another port", "127.0.0.1:" + QByteArray::number(program.port() + 1), {keyHeader()}, 403},
        {"the key and its address", host, {keyHeader()}, 200},
        {"the key and localhost", "localhost:" + QByteArray::number(program.port()), {keyHeader()}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A raw request over a fresh connection; the whole answer comes back for its status.
        const QByteArray answer = exchange(program.port(), request("GET", initInfo, c.host, c.headers));
        EXPECT_EQ(statusOf(answer), c.status) << answer.toStdString();
    }

    // The store is private to its owner: file 0600 and folder 0700. The SQLite -wal and -shm files
    // are checked only when present, since they may not be there.
    EXPECT_EQ(modeOf(storePath), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(storePath).path()), 0700u);
    for (const char* journal : {"-wal", "-shm"}) {
        if (QFileInfo::exists(storePath + journal)) {
            EXPECT_EQ(modeOf(storePath + journal), 0600u) << journal;
        }
    }
    // A clean stop gives exit code 0 and a message containing "stopped".
    EXPECT_EQ(program.terminate(), 0);
    EXPECT_TRUE(program.output().contains("stopped"));
    expectNoSecretsIn(program.output());
}

TEST_F(ServiceProgramTest, TwoParentsOnTwoCopiesOfTheAppSeeEachOthersChanges) {
    Program program;
    // The same settings as flags instead of a file, with the address given explicitly.
    ASSERT_TRUE(program.start({"--store", storePath, "--port", "0", "--address", "127.0.0.1", "--access-key",
                               QString::fromLatin1(kAccessKey), "--client-secret", kClientSecret}))
        << program.output().toStdString();
    // Two clients of one program, each signing in to get its own token.
    AppClient mother(program);
    AppClient father(program);
    ASSERT_TRUE(mother.signIn(program, AccountEndpoints::kMotherPhone));
    ASSERT_TRUE(father.signIn(program, AccountEndpoints::kFatherPhone));

    // A pending task of the family, handed from one parent to the other
    // and then removed, as the other one sees it.
    const std::map<quint64, Json> before = tasksOf(father.get(api::courseHome.path));
    // tasksOf is a map ordered by task id, so this is the lowest pending task the father sees.
    const auto pending = std::find_if(before.begin(), before.end(), [](const auto& entry) {
        return entry.second["task"]["task_status"].stringValue() == "pending";
    });
    ASSERT_NE(pending, before.end());
    const QString id = QString::number(pending->first);
    // The task goes to the father and then to the mother. After each hand-over the father's fresh
    // read shows the new assignee, so it ends with the mother.
    for (const quint64 to : {AccountEndpoints::kFatherId, AccountEndpoints::kMotherId}) {
        const Json assigned =
            mother.post(api::assignTask.path, {{"accompany_task_id", id}, {"assigned_to", QString::number(to)}});
        ASSERT_EQ(assigned["code"].intValue(), 0);
        EXPECT_EQ(tasksOf(father.get(api::courseHome.path))[pending->first]["task"]["assigned_to"].uint64Value(), to);
    }
    ASSERT_EQ(father.post(api::removeTask.path, {{"accompany_task_id", id}})["code"].intValue(), 0);
    EXPECT_EQ(tasksOf(mother.get(api::courseHome.path)).count(pending->first), 0u);

    // Pictures come from the program too, on the app's image base, through
    // the client that carries the key.
    ImageLoader::Options options;
    // The image cache goes to the test folder. The loader uses the mother's client, whose requests
    // carry the key.
    options.diskFolder = folder + QStringLiteral("/images");
    options.client = &mother.client();
    ImageLoader loader(options);
    std::optional<Result<Image>> avatar;
    const QUrl address(program.baseUrl() + CourseEndpoints::kPicturesFolder + '/' + AccountEndpoints::kMotherAvatar);
    // The subscription must stay alive until the callback runs; the callback only records the
    // result.
    Subscription loading = loader.load(address, [&](const Result<Image>& image) { avatar = image; });
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each poll drains background work on the main scheduler, which lets the loader's
            // callback be delivered.
            Scheduler::main().waitForBackground();
            return avatar.has_value();
        },
        kWaitMilliseconds));
    ASSERT_TRUE(avatar->ok()) << avatar->error().message.toStdString();
    EXPECT_GT(avatar->value().size().width(), 0);
    // The same picture path, asked for with no key header, is refused.
    EXPECT_EQ(statusOf(exchange(program.port(), request("GET", address.path().toUtf8(), program.host()))), 403)
        << "not without the key";

    EXPECT_EQ(program.terminate(), 0);
    expectNoSecretsIn(program.output());
}

// Started again on its store and port, it is the program of the new run
// that answers: a start on a port somebody else holds fails, whatever the
// run before said; once the port is free, both parents' grants and their
// family are as they were.
TEST_F(ServiceProgramTest, StartedAgainOnItsPortItServesTheSameFamilyOrSaysWhyNot) {
    Program program;
    // Everything but the port stays the same across the runs.
    const QStringList fixed = {"--store",         storePath,      "--address",
                               "127.0.0.1",       "--access-key", QString::fromLatin1(kAccessKey),
                               "--client-secret", kClientSecret};
    // Port 0 lets the system pick a port; port() reads back the one it chose, which the later
    // starts reuse.
    ASSERT_TRUE(program.start(fixed + QStringList{"--port", "0"})) << program.output().toStdString();
    const quint16 port = program.port();
    AppClient mother(program);
    AppClient father(program);
    ASSERT_TRUE(mother.signIn(program, AccountEndpoints::kMotherPhone));
    ASSERT_TRUE(father.signIn(program, AccountEndpoints::kFatherPhone));
    const std::map<quint64, Json> family = tasksOf(mother.get(api::courseHome.path));
    ASSERT_FALSE(family.empty());
    ASSERT_EQ(program.terminate(), 0);

    {
        QTcpServer holder;
        ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, port));
        EXPECT_FALSE(program.start(fixed + QStringList{"--port", QString::number(port)}));
        // A failed start reports no port.
        EXPECT_EQ(program.port(), 0);
        EXPECT_NE(program.waitForEnd(), 0);
        EXPECT_TRUE(program.output().contains("cannot listen")) << program.output().toStdString();
    }
    ASSERT_TRUE(program.start(fixed + QStringList{"--port", QString::number(port)})) << program.output().toStdString();
    EXPECT_EQ(program.port(), port);
    // The clients' connections to the run before are gone: each asks anew.
    EXPECT_EQ(tasksOf(mother.get(api::courseHome.path)), family);
    EXPECT_EQ(tasksOf(father.get(api::courseHome.path)), family);
    EXPECT_EQ(program.terminate(), 0);
}

// A caller without the key cannot make the program hold what it sends:
// refused on its header block, nothing of the body is kept, whatever it
// announces or sends.
TEST_F(ServiceProgramTest, RefusedCallersSendingLargeBodiesLeaveItsMemoryAsItWas) {
    // At most 64 MiB of growth is allowed. 30 × 15 MiB = 450 MiB is sent in full, and 60 × 8 MiB =
    // 480 MiB is left half-sent, so keeping either set would pass the bound many times over.
    constexpr qint64 kBound = 64LL * 1024 * 1024;
    constexpr qsizetype kRefusedBody = 15 * 1024 * 1024;
    constexpr qsizetype kHalfSent = 8 * 1024 * 1024;
    constexpr int kRefused = 30;
    constexpr int kHalfSentConnections = 60;
    Program program;
    ASSERT_TRUE(program.start({"--settings", writeSettings(folder, storePath)})) << program.output().toStdString();
    const auto resident = [&] { return residentBytes(program.pid()); };
    const QByteArray initInfo = request("GET", api::initInfo.path, program.host(), {keyHeader()});
    // One keyed request is answered before measuring, so the first request's own allocations count
    // as idle.
    ASSERT_EQ(statusOf(exchange(program.port(), initInfo)), 200);
    const qint64 idle = resident();
    ASSERT_GT(idle, 0);
    qint64 most = idle;

    // A POST with a correct Host but no key header, so the refusal can come from the header block
    // alone. The length is appended per client.
    const QByteArray head =
        "POST " + QByteArray(api::token.path) + " HTTP/1.1\r\nHost: " + program.host() + "\r\nContent-Length: ";
    for (int i = 0; i < kRefused; ++i) {
        HostileClient client(program.port());
        // Sends the full announced body, or stops when the program stops reading. An answer can be
        // empty when the connection is reset before the 403 is read.
        client.send(head + QByteArray::number(kRefusedBody) + "\r\n\r\n", kRefusedBody);
        const QByteArray answer = client.answer();
        EXPECT_TRUE(answer.isEmpty() || statusOf(answer) == 403) << i;
        most = std::max(most, resident());
    }
    // All 60 connections stay open at once, each announcing the largest allowed body but sending
    // only 8 MiB of it. Their answers are read only after all of them have sent.
    std::vector<std::unique_ptr<HostileClient>> halfSent;
    for (int i = 0; i < kHalfSentConnections; ++i) {
        halfSent.push_back(std::make_unique<HostileClient>(program.port()));
        halfSent.back()->send(head + QByteArray::number(LocalService::kMaxBodyBytes) + "\r\n\r\n", kHalfSent);
        most = std::max(most, resident());
    }
    // Every one of them was answered and cut at its header block.
    for (auto& client : halfSent) {
        const QByteArray answer = client->answer();
        EXPECT_TRUE(answer.isEmpty() || statusOf(answer) == 403);
    }
    most = std::max(most, resident());
    EXPECT_LE(most - idle, kBound) << "idle " << idle << ", at most " << most;

    // And it still answers its own clients.
    EXPECT_EQ(statusOf(exchange(program.port(), initInfo)), 200);
    EXPECT_EQ(program.terminate(), 0);
}

TEST_F(ServiceProgramTest, ReadersThatTakeNothingOfALargeUploadHoldNeitherItsMemoryNorItsThread) {
    // The video is larger than the bound, so serving it by reading it whole into memory would fail
    // the check.
    constexpr qint64 kVideoBytes = 95LL * 1024 * 1024;
    constexpr qint64 kBound = 64LL * 1024 * 1024;
    constexpr int kReaders = 12;
    constexpr int kClockAsks = 20;
    // A stored video, as an upload leaves it: mostly a hole, then its last
    // thousand bytes.
    const QString key = QStringLiteral("5ca1ab1e-0000-4000-8000-000000000095");
    // Byte i is i × 13 mod 251 + 1, which runs from 1 to 251 and is never zero; for example, i =
    // 20 gives 260 mod 251 + 1 = 10. The tail therefore cannot be confused with the zeros of the
    // hole.
    QByteArray tail(1000, '\0');
    for (qsizetype i = 0; i < tail.size(); ++i) {
        tail[i] = char(i * 13 % 251 + 1);
    }
    {
        // The store is opened directly and seeded before the program starts. The block closes it
        // before the program opens the same file.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(storePath).absolutePath()));
        const double now = double(QDateTime::currentSecsSinceEpoch());
        auto opened = ServiceStore::open(storePath, now);
        ASSERT_TRUE(opened.ok());
        UploadStore& uploads = opened.value()->uploads();
        const QString hash = QStringLiteral("stalled-readers-token");
        // Goes through the same steps an upload does: a token for the mother that allows this key
        // and expires in an hour, the key taken under it, and the file marked as a stored
        // video/mp4.
        ASSERT_TRUE(
            uploads.issue(hash, {AccountEndpoints::kMotherId, QStringLiteral("task_record"), now + 3600}, {key}, now));
        ASSERT_EQ(uploads.takeKey(hash, key), UploadStore::Take::Taken);
        ASSERT_TRUE(uploads.markStored(key, QStringLiteral("video/mp4")));
        QFile video(opened.value()->uploadsFolder() + '/' + key);
        ASSERT_TRUE(video.open(QIODevice::WriteOnly));
        // resize leaves a hole of 95 MiB − 1000 = 99,613,720 zero bytes, and the tail brings the
        // file to 99,614,720 bytes.
        ASSERT_TRUE(video.resize(kVideoBytes - tail.size()));
        ASSERT_TRUE(video.seek(kVideoBytes - tail.size()));
        ASSERT_EQ(video.write(tail), tail.size());
    }
    Program program;
    ASSERT_TRUE(program.start({"--settings", writeSettings(folder, storePath)})) << program.output().toStdString();
    const QByteArray initInfo = request("GET", api::initInfo.path, program.host(), {keyHeader()});
    ASSERT_EQ(statusOf(exchange(program.port(), initInfo)), 200);
    const qint64 idle = residentBytes(program.pid());
    ASSERT_GT(idle, 0);
    qint64 most = idle;

    // Videos are fetched on the same path as pictures, by their key.
    const QByteArray path = CourseEndpoints::kPicturesFolder.toLatin1() + '/' + key.toLatin1();
    std::vector<std::unique_ptr<HostileClient>> readers;
    // Each reader asks for the whole video with the key and then reads no more than one recv, so
    // the program's sends to it back up.
    for (int i = 0; i < kReaders; ++i) {
        readers.push_back(std::make_unique<HostileClient>(program.port()));
        readers.back()->send("GET " + path + " HTTP/1.1\r\nHost: " + program.host() + "\r\n" + keyHeader() + "\r\n\r\n",
                             0);
    }
    // Each was answered, and takes no more than its first bytes.
    for (auto& reader : readers) {
        EXPECT_EQ(statusOf(reader->firstBytes()), 200);
        most = std::max(most, residentBytes(program.pid()));
    }
    // While the twelve readers are stalled, new requests are still answered and memory is still
    // sampled.
    for (int i = 0; i < kClockAsks; ++i) {
        EXPECT_EQ(statusOf(exchange(program.port(), initInfo)), 200) << i;
        most = std::max(most, residentBytes(program.pid()));
    }
    EXPECT_LE(most - idle, kBound) << "idle " << idle << ", at most " << most;

    // A player asking for the end of the video gets exactly that.
    const QByteArray last =
        exchange(program.port(), request("GET", path, program.host(), {keyHeader(), "Range: bytes=-1000"}));
    EXPECT_EQ(statusOf(last), 206);
    EXPECT_TRUE(last.contains("Content-Range: bytes " + QByteArray::number(kVideoBytes - 1000) + '-'
                              + QByteArray::number(kVideoBytes - 1) + '/' + QByteArray::number(kVideoBytes) + "\r\n"))
        << last.left(400).toStdString();
    EXPECT_EQ(bodyOf(last), tail);
    EXPECT_EQ(program.terminate(), 0);
}

} // namespace service_program_test
