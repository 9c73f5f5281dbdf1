// A harness rather than a timed test: it starts the kylum-service program
// over one store 200 times, stops it (SIGTERM) in the middle of a burst of
// writes from a signed-in parent, and checks after each stop that the
// program ended cleanly and that the store opens, is intact, and holds the
// state after every write that was answered, plus at most the one write
// still under way: the old state or the new one, never a mix.
//
// Each write flips one of three classes of the mother's collection, in
// turn, so the nth write leaves one known collection and no two
// neighbouring states are alike.

#include "HandUpload.h"
#include "ServiceProgramProcess.h"
#include "api/KYEndpoints.h"

#include "service/accounts/AccountEndpoints.h"
#include "service/media/ServicePictures.h"
#include "service/store/ServiceStore.h"
#include "service/uploads/UploadEndpoints.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QTcpSocket>

#include <array>
#include <set>

namespace service_program_stop_harness_test {

using namespace platform;
using namespace service_program;

namespace {

constexpr int kStops = 200;
constexpr int kLanes = 4;
constexpr quint64 kSeries = 6;
constexpr std::array<quint64, 3> kClasses = {121, 122, 123};

// The collection after `writes` writes: class j has been written
// w = writes that fell to it, and is collected after an odd number.
std::array<bool, 3> stateAfter(qint64 writes) {
    std::array<bool, 3> collected{};
    for (size_t j = 0; j < kClasses.size(); ++j) {
        const qint64 written = writes > qint64(j) ? (writes - 1 - qint64(j)) / 3 + 1 : 0;
        collected[j] = written % 2 != 0;
    }
    return collected;
}

// The request of the (writes + 1)th write.
QByteArray nextWrite(qint64 writes, const QByteArray& host, const QByteArray& token) {
    const size_t j = size_t(writes % 3);
    const bool collect = !stateAfter(writes)[j];
    const QByteArray body = "id=" + QByteArray::number(kClasses[j]) + "&suite_id=" + QByteArray::number(kSeries);
    return "POST " + QByteArray(collect ? api::collect.path : api::uncollect.path) + " HTTP/1.1\r\nHost: " + host
           + "\r\n" + keyHeader() + "\r\nAuthorization: Bearer " + token
           + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

// One answer on a kept-open connection; false when none came whole.
bool readAnswer(QTcpSocket& socket, QByteArray& buffer, QByteArray* answer) {
    const bool whole = testing_support::waitUntil(
        [&] {
            buffer += socket.readAll();
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return false;
            }
            const qsizetype at = buffer.indexOf("Content-Length: ");
            const qsizetype length = buffer.mid(at + 16, buffer.indexOf("\r\n", at) - at - 16).toLongLong();
            return buffer.size() >= end + 4 + length;
        },
        kWaitMilliseconds);
    if (!whole) {
        return false;
    }
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    const qsizetype at = buffer.indexOf("Content-Length: ");
    const qsizetype length = buffer.mid(at + 16, buffer.indexOf("\r\n", at) - at - 16).toLongLong();
    *answer = buffer.left(end + 4 + length);
    buffer.remove(0, end + 4 + length);
    return true;
}

struct Lane {
    QString folder;
    QString store;
    QString settings;
    QByteArray token;
    qint64 writes = 0; // known committed
};

// Signs the mother in once; her grant outlives every restart.
QByteArray signIn(Program& program) {
    AppClient client(program);
    return client.signIn(program, AccountEndpoints::kMotherPhone) ? client.token() : QByteArray();
}

void checkAfterStop(Lane& lane, qint64 answered, int round) {
    auto opened = ServiceStore::open(lane.store, 0);
    ASSERT_TRUE(opened.ok()) << "round " << round << ": " << opened.error().message.toStdString();
    const ServiceStore& store = **opened;
    ASSERT_TRUE(store.isIntact()) << round;
    std::array<bool, 3> found{};
    for (size_t j = 0; j < kClasses.size(); ++j) {
        found[j] = store.courses().isCollected(AccountEndpoints::kMotherId, kClasses[j], kSeries);
    }
    if (found == stateAfter(answered + 1)) {
        lane.writes = answered + 1; // the write under way was done, its answer lost
    } else {
        ASSERT_EQ(found, stateAfter(answered))
            << "round " << round << ": neither the state after " << answered << " writes nor the one after";
        lane.writes = answered;
    }
}

} // namespace

// The stops are spread over a few stores whose programs run side by side,
// which keeps the harness's run short without fewer stops.
TEST(ServiceProgramStopHarness, AStopMidBurstLeavesTheStateBeforeOrAfterTheLastWrite) {
    const QString root = testing_support::makeTestFolder(QStringLiteral("service-stops"));
    std::array<Lane, kLanes> lanes;
    for (int i = 0; i < kLanes; ++i) {
        lanes[i].folder = root + QStringLiteral("/lane-%1").arg(i);
        ASSERT_TRUE(files::ensurePrivateFolder(lanes[i].folder).ok());
        lanes[i].store = lanes[i].folder + QStringLiteral("/service.sqlite");
        lanes[i].settings = writeSettings(lanes[i].folder, lanes[i].store);
    }
    int stoppedMidBurst = 0;
    for (int round = 0; round < kStops / kLanes; ++round) {
        std::array<std::unique_ptr<Program>, kLanes> programs;
        for (int i = 0; i < kLanes; ++i) {
            programs[i] = std::make_unique<Program>();
            ASSERT_TRUE(programs[i]->start({"--settings", lanes[i].settings}))
                << "round " << round << ": " << programs[i]->output().toStdString();
        }
        // Each stopped mid-burst in turn; they end side by side.
        std::array<qint64, kLanes> answered{};
        for (int i = 0; i < kLanes; ++i) {
            Program& program = *programs[i];
            Lane& lane = lanes[i];
            if (lane.token.isEmpty()) {
                lane.token = signIn(program);
                ASSERT_FALSE(lane.token.isEmpty()) << program.output().toStdString();
            }
            // 0 to 3 writes answered before the stop, taking turns, and
            // the next one sent just before it.
            const int answeredBeforeStop = (round + i) % 4;
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, program.port());
            ASSERT_TRUE(socket.waitForConnected(kWaitMilliseconds));
            QByteArray buffer;
            answered[i] = lane.writes;
            for (int w = 0; w <= answeredBeforeStop; ++w) {
                socket.write(nextWrite(answered[i], program.host(), lane.token));
                socket.flush();
                if (w == answeredBeforeStop) {
                    break;
                }
                QByteArray answer;
                ASSERT_TRUE(readAnswer(socket, buffer, &answer)) << "round " << round;
                ASSERT_EQ(statusOf(answer), 200) << answer.toStdString();
                ASSERT_EQ(Json::parse(bodyOf(answer)).valueOr(Json())["code"].intValue(), 0) << answer.toStdString();
                ++answered[i];
            }
            program.signal(SIGTERM);
            stoppedMidBurst += answeredBeforeStop > 0 ? 1 : 0;
        }
        for (int i = 0; i < kLanes; ++i) {
            ASSERT_EQ(programs[i]->waitForEnd(), 0) << "round " << round << ": " << programs[i]->output().toStdString();
            checkAfterStop(lanes[i], answered[i], round);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
    for (const Lane& lane : lanes) {
        EXPECT_GT(lane.writes, 0) << "the parent got to write";
    }
    EXPECT_GT(stoppedMidBurst, kStops / 2);
}

namespace {

constexpr int kUploadKills = 40;

// A photo as large as a task's photo may be in pixels, which takes the
// service a while to check: a kill finds it checking as often as not.
QByteArray largePhoto() {
    QImage image(3000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = 0xFF000000u | quint32((x * 255 / image.width()) << 16) | quint32((y * 255 / image.height()) << 8);
        }
    }
    return ServicePictures::encodeJpeg(image);
}

QByteArray digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

struct UploadLane {
    QString folder;
    QString store;
    QString settings;
    QByteArray bearer;
    QString token;
    QStringList keys;
    int nextKey = 0;
    // The key whose upload the last kill cut; empty before the first.
    QString cut;
    std::set<QString> kept;
    QString uploadsFolder() const { return folder + QStringLiteral("/service-uploads"); }
};

std::unique_ptr<hand_upload::HandUpload> uploadTo(Program& program, const UploadLane& lane, const QString& key,
                                                  const QByteArray& file) {
    auto upload = std::make_unique<hand_upload::HandUpload>(program.port(), program.host(), lane.token, key, file,
                                                            QList<QByteArray>{keyHeader()});
    EXPECT_TRUE(upload->isConnected());
    return upload;
}

bool holdsFile(const UploadLane& lane, const QString& key, const QByteArray& file) {
    QFile stored(lane.uploadsFolder() + QLatin1Char('/') + key);
    return stored.open(QIODevice::ReadOnly) && digest(stored.readAll()) == digest(file);
}

// After a start: nothing of an upload under way is left, and every file
// is one the service answered as kept (or the one cut, kept before the
// kill came).
void checkAfterStart(const UploadLane& lane, int round) {
    for (const QString& name : QDir(lane.uploadsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        ASSERT_FALSE(name.endsWith(QStringLiteral(".check")) || name.startsWith(QStringLiteral(".upload-")))
            << "round " << round << ": " << name.toStdString() << " survived the start";
        ASSERT_TRUE(lane.kept.count(name) > 0 || name == lane.cut)
            << "round " << round << ": " << name.toStdString() << " was never kept";
    }
}

} // namespace

// The same program killed (SIGKILL) in the middle of uploads of a photo:
// while its bytes come in, or while it is checked before it is kept. The
// next start leaves nothing of the cut upload in the uploads folder, and
// the cut key, sent again with the same token, is kept whole (or, when its
// file was kept before the kill came, stays kept and is refused).
TEST(ServiceProgramStopHarness, AKillMidUploadLeavesNothingOfItAndTheKeyIsSentAgain) {
    const QByteArray photo = largePhoto();
    ASSERT_LT(photo.size(), UploadEndpoints::kMaxTaskPhotoBytes);
    const QString root = testing_support::makeTestFolder(QStringLiteral("service-upload-kills"));
    std::array<UploadLane, kLanes> lanes;
    for (int i = 0; i < kLanes; ++i) {
        lanes[i].folder = root + QStringLiteral("/lane-%1").arg(i);
        ASSERT_TRUE(files::ensurePrivateFolder(lanes[i].folder).ok());
        lanes[i].store = lanes[i].folder + QStringLiteral("/service.sqlite");
        lanes[i].settings = writeSettings(lanes[i].folder, lanes[i].store);
    }
    int killedChecking = 0;
    int sentAgain = 0;
    const int rounds = kUploadKills / kLanes;
    for (int round = 0; round <= rounds; ++round) {
        std::array<std::unique_ptr<Program>, kLanes> programs;
        for (int i = 0; i < kLanes; ++i) {
            programs[i] = std::make_unique<Program>();
            ASSERT_TRUE(programs[i]->start({"--settings", lanes[i].settings}))
                << "round " << round << ": " << programs[i]->output().toStdString();
        }
        for (int i = 0; i < kLanes; ++i) {
            Program& program = *programs[i];
            UploadLane& lane = lanes[i];
            checkAfterStart(lane, round);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            if (lane.bearer.isEmpty()) {
                lane.bearer = signIn(program);
                ASSERT_FALSE(lane.bearer.isEmpty()) << program.output().toStdString();
                const QByteArray granted = exchange(
                    program.port(),
                    request("GET", UploadEndpoints::kConfigPath.toLatin1() + "?count=50&resource_type=task_record",
                            program.host(), {keyHeader(), "Authorization: Bearer " + lane.bearer}));
                const Json answer = Json::parse(bodyOf(granted)).valueOr(Json());
                lane.token = answer["token"].stringValue();
                answer["uuids"].forEach([&](const Json& key) { lane.keys.push_back(key.stringValue()); });
                ASSERT_GT(lane.keys.size(), rounds) << granted.toStdString();
            }
            if (!lane.cut.isEmpty()) {
                const auto again = uploadTo(program, lane, lane.cut, photo);
                ASSERT_TRUE(again->sendRest());
                QByteArray body;
                const int status = again->status(&body);
                ASSERT_TRUE(status == 200 || status == 409) << "round " << round << ": " << body.toStdString();
                ASSERT_TRUE(holdsFile(lane, lane.cut, photo)) << "round " << round << ": answered " << status;
                sentAgain += status == 200 ? 1 : 0;
                lane.kept.insert(std::exchange(lane.cut, QString()));
            }
            if (round == rounds) {
                EXPECT_EQ(program.terminate(), 0);
                continue;
            }
            // Taking turns: killed while the bytes come in, or while the
            // whole photo is checked.
            lane.cut = lane.keys.at(lane.nextKey++);
            const auto cut = uploadTo(program, lane, lane.cut, photo);
            if ((round + i) % 2 == 0) {
                ASSERT_TRUE(cut->sendFile(0.5));
            } else {
                ASSERT_TRUE(cut->sendRest());
                bool checking = false;
                testing_support::waitUntil(
                    [&] {
                        checking = QFile::exists(lane.uploadsFolder() + QLatin1Char('/') + lane.cut
                                                 + QStringLiteral(".check"));
                        return checking || cut->hasAnswer();
                    },
                    kWaitMilliseconds);
                killedChecking += checking ? 1 : 0;
            }
            program.signal(SIGKILL);
            EXPECT_EQ(program.waitForEnd(), -1) << "round " << round;
        }
    }
    // Most kills meant for the check found it under way; and most cut keys
    // were taken again (a kill may come just after a file was kept).
    EXPECT_GT(killedChecking, kUploadKills / 4);
    EXPECT_GT(sentAgain, kUploadKills / 2);
}

} // namespace service_program_stop_harness_test
