/*
 * Exercises the upload endpoints of an in-process LocalService: issuing per-kind credentials,
 * storing files under the issued keys, refusing bad or oversized uploads, daily token and byte
 * quotas, one upload per key at a time, and sweeping files that nothing names. The fixture
 * installs account, upload and media endpoints on one service, signs both parents in, and offers
 * two ways to upload. One is through ObjectStorageClient via await/upload. The other is byte by
 * byte through HandUpload, which lets a test stop halfway, cut the connection, or read the answer
 * later. setClock moves the service's clock and signs both parents in again. The image helpers
 * build PNGs that are tiny, incompressible, or whose header lies about their size.
 */
#include "service/uploads/UploadEndpoints.h"

#include "HandUpload.h"
#include "api/KYEndpoints.h"

#include "platform/foundation/DeviceClock.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ObjectStorageClient.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/media/MediaEndpoints.h"
#include "service/ServiceDays.h"
#include "service/store/ServiceStore.h"
#include "service/store/ServiceStoreHandle.h"
#include "tests/support/TestSupport.h"
#include "tests/support/service/ServiceRequests.h"

#include "platform/toolkit/core/Image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>

#include <sys/stat.h>

namespace upload_endpoints_test {

using namespace platform;
using namespace platform::net;
using hand_upload::HandUpload;
using testing_support::waitUntil;

namespace {

// The same secret is given to the account endpoints and to grantFor, and signIn only yields a
// grant when the two match.
const QString kSecret = QStringLiteral("dummySecretForTests0000000000000000000000");

// The PNG is encoded in memory through a QBuffer that writes straight into `bytes`.
QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A single fill colour compresses to very little, so png(8, 8) gives a small valid image wherever
// the file's content does not matter.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 120));
    return encodePng(image);
}

// This is the reflected CRC-32 used for PNG chunk checksums (polynomial 0xEDB88320, initial value
// and final XOR of all ones). `0u - (crc & 1u)` is all ones when the low bit is set and zero
// otherwise, so the polynomial is XORed in without a branch.
quint32 crc32(QByteArrayView bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A PNG of noise, which does not compress: about 3 bytes a pixel.
QByteArray noisePng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // The seed depends only on the size, so a given size always gives the same bytes. For example,
    // 300×300 seeds 300·7919 + 300 = 2,376,000 and comes to about 270 KB.
    QRandomGenerator random(width * 7919 + height);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Alpha is forced opaque and the other 24 bits are random RGB.
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
        }
    }
    return encodePng(image);
}

// The first bytes of a PNG and then anything: taken for a PNG until it is
// checked whole.
QByteArray pngShaped(qint64 bytes) {
    // The 8-byte PNG signature is padded with 'p' up to `bytes` in total. For example,
    // pngShaped(64·1024 + 8·1024) is 73,728 bytes.
    QByteArray shaped("\x89PNG\r\n\x1A\n", 8);
    shaped.append(QByteArray(bytes - shaped.size(), 'p'));
    return shaped;
}

// Noon of today's (China) day: a test's requests all fall on one day,
// whenever it runs.
double noon() {
    // The result is the start of the service day on the device clock plus 43,200 s.
    return double(service_days::dayStart(DeviceClock::now())) + 12 * 3600;
}

// This is the lowercase hex SHA-256, the form the service returns as "hash" in an upload's answer.
QString digest(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A small PNG whose header declares a canvas of width × height.
QByteArray pngDeclaring(int width, int height) {
    // Starting from a real 8×8 PNG keeps every chunk valid; only the declared size changes.
    QByteArray bytes = png(8, 8);
    // The header chunk follows the 8-byte signature: length, "IHDR", data.
    QByteArray data = bytes.mid(16, 13);
    // Both fields are written big-endian. For example, a width of 30000 = 0x00007530 becomes the
    // bytes 00 00 75 30.
    for (int i = 0; i < 4; ++i) {
        data[i] = char((width >> (24 - 8 * i)) & 0xFF);
        data[4 + i] = char((height >> (24 - 8 * i)) & 0xFF);
    }
    // The CRC covers the chunk type and data but not the length, and it sits just after the data
    // at 16 + 13 = 29. Recomputing it makes a reader accept the header, so only the declared size
    // gives the file away.
    const quint32 crc = crc32(QByteArray("IHDR") + data);
    QByteArray crcBytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        crcBytes[i] = char((crc >> (24 - 8 * i)) & 0xFF);
    }
    bytes.replace(16, 13, data);
    bytes.replace(29, 4, crcBytes);
    return bytes;
}

// The fixture also provides the get/post/send helpers through ServiceRequests.
class UploadEndpointsTest : public ::testing::Test, protected testing_support::ServiceRequests {
protected:
    // The base class is built before the `service` member, so the URL is read through a lambda
    // each time a request is made.
    UploadEndpointsTest() : ServiceRequests([this] { return service.baseUrl(); }) {}

    // The client secret must be set before the sign-ins. The upload endpoints take `accounts` so
    // they can reach its store handle, and the media endpoints fetch the store lazily through the
    // same handle.
    void SetUp() override {
        accounts->setClientSecret(kSecret);
        uploads = UploadEndpoints::install(service, accounts);
        MediaEndpoints::install(
            service, [this] { return accounts->storeHandle()->get(); }, QString());
        mother = signIn(AccountEndpoints::kMotherPhone);
        father = signIn(AccountEndpoints::kFatherPhone);
    }

    // Builds the Authorization header value "<token_type> <access_token>" from a fresh grant.
    QByteArray signIn(const QString& phone) {
        const Json grant = grantFor(*accounts, kSecret, phone);
        return (grant["token_type"].stringValue() + " " + grant["access_token"].stringValue()).toUtf8();
    }
    Json config(const QByteArray& authorization, const FormParams& query) {
        return get(UploadEndpoints::kConfigPath, query, authorization);
    }
    // Requests 12 keys of the given kind; the tests use indices 0 to 3 of "uuids".
    Json credentials(const QByteArray& authorization, const QString& kind = QStringLiteral("avatar")) {
        return config(authorization, {{"count", "12"}, {"resource_type", kind}});
    }
    QString avatarOf(const QByteArray& authorization) {
        return get(api::userInfo.path, {}, authorization)["user_info"]["avatar"].stringValue();
    }

    // mostSent is the largest progress fraction reported, in millionths.
    struct Outcome {
        ObjectUploadInfo info;
        Json answer;
        qint64 mostSent = 0;
    };
    // A new storage client is made for each call against the upload path. Progress keeps the
    // maximum fraction times 1,000,000, so 0.25 becomes 250,000. mostSent is filled in after
    // completion because progress is only tracked in the local variable. If the wait times out, an
    // empty Outcome comes back and its info is not OK.
    Outcome await(const std::function<Subscription(ObjectStorageClient&, ObjectUploadOptions,
                                                   ObjectStorageClient::Completion)>& start) {
        ObjectStorageClient storage(QUrl(service.baseUrl() + UploadEndpoints::kUploadPath), &client);
        std::optional<Outcome> outcome;
        qint64 sentFraction = 0;
        ObjectUploadOptions options;
        options.progress = [&](const QString&, double fraction) {
            sentFraction = std::max<qint64>(sentFraction, qint64(fraction * 1'000'000));
        };
        auto subscription =
            start(storage, options, [&](const ObjectUploadInfo& info, const QString&, const Json& answer) {
                outcome = Outcome{info, answer, 0};
            });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        if (outcome) {
            outcome->mostSent = sentFraction;
        }
        return outcome.value_or(Outcome{});
    }
    Outcome upload(const QByteArray& bytes, const QString& key, const QString& token) {
        return await(
            [&](ObjectStorageClient& storage, ObjectUploadOptions options, ObjectStorageClient::Completion done) {
                return storage.putData(bytes, key, token, std::move(options), std::move(done));
            });
    }
    // Hidden files are included, so partly written files whose names start with a dot, such as
    // ".upload-Ab12Cd" below, count as well.
    QStringList storedFiles() const {
        return QDir(accounts->storeHandle()->get()->uploadsFolder()).entryList(QDir::Files | QDir::Hidden);
    }
    ServiceStore& store() { return *accounts->storeHandle()->get(); }
    // The service's clock at `at` from now on, with both parents signed in
    // again (a jump of hours outlives their grants).
    void setClock(double at) {
        service.setClockSkew(at - DeviceClock::now());
        mother = signIn(AccountEndpoints::kMotherPhone);
        father = signIn(AccountEndpoints::kFatherPhone);
    }
    // The HandUpload is given the port and the Host header value. It is returned even if it failed
    // to connect; the expectation records that failure.
    std::unique_ptr<HandUpload> byHand(const QString& token, const QString& key, const QByteArray& file) {
        auto upload = std::make_unique<HandUpload>(service.port(), "127.0.0.1:" + QByteArray::number(service.port()),
                                                   token, key, file);
        EXPECT_TRUE(upload->isConnected());
        return upload;
    }
    // Uploads to the key at `index` in a grant's "uuids" using that grant's token.
    Outcome uploadWhole(const Json& granted, int index, const QByteArray& bytes) {
        return upload(bytes, granted["uuids"].at(index).stringValue(), granted["token"].stringValue());
    }

    LocalService service;
    // Members are initialised in declaration order, so `service` already exists when the account
    // endpoints are installed on it.
    std::shared_ptr<AccountEndpoints> accounts = AccountEndpoints::install(service);
    std::shared_ptr<UploadEndpoints> uploads;
    QByteArray mother;
    QByteArray father;
};

TEST_F(UploadEndpointsTest, CredentialsAreBoundToAKindAndKeptOnlyAsAHash) {
    struct Case {
        const char* name;
        FormParams query;
        // Any negative value means the request must be refused with a message.
        int keys; // -1: refused with a message
    };
    const Case cases[] = {
        {"a batch of avatar keys", {{"count", "12"}, {"resource_type", "avatar"}}, 12},
        {"the most at once", {{"count", "50"}, {"resource_type", "task_record"}}, 50},
        {"none", {{"count", "0"}, {"resource_type", "avatar"}}, -1},
        {"too many", {{"count", "51"}, {"resource_type", "avatar"}}, -1},
        {"not a number", {{"count", "12abc"}, {"resource_type", "avatar"}}, -1},
        {"an unknown kind", {{"count", "12"}, {"resource_type", "video"}}, -1},
        {"no kind", {{"count", "12"}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json answer = config(mother, c.query);
        if (c.keys < 0) {
            EXPECT_NE(answer["code"].intValue(), 0);
            EXPECT_FALSE(answer["msg"].stringValue().isEmpty());
            EXPECT_FALSE(answer.contains("token"));
            continue;
        }
        EXPECT_EQ(answer["code"].intValue(), 0);
        const QString token = answer["token"].stringValue();
        // Issued tokens are at least 40 characters long.
        EXPECT_GE(token.size(), 40);
        std::set<QString> keys;
        answer["uuids"].forEach([&](const Json& key) { keys.insert(key.stringValue()); });
        EXPECT_EQ(int(keys.size()), c.keys);
        UploadStore& uploads = accounts->storeHandle()->get()->uploads();
        // The grant cannot be found by the raw token but can be found by its SHA-256 hex, which
        // shows the store keeps only the hash.
        EXPECT_FALSE(uploads.grant(token).has_value());
        const QString hash =
            QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
        ASSERT_TRUE(uploads.grant(hash).has_value());
        EXPECT_EQ(uploads.grant(hash)->userId, AccountEndpoints::kMotherId);
    }
    // A bearer value that no sign-in produced gets the service's invalid-token code.
    EXPECT_EQ(config("Bearer nobody", {{"count", "12"}, {"resource_type", "avatar"}})["code"].intValue(),
              LocalService::kInvalidTokenCode);
}

TEST_F(UploadEndpointsTest, AnUploadedPictureIsServedAndBecomesTheUploadersAvatarForBothParents) {
    const Json granted = credentials(mother);
    const QString key = granted["uuids"].at(0).stringValue();
    const QByteArray picture = png(120, 90);
    const Outcome outcome = upload(picture, key, granted["token"].stringValue());
    ASSERT_TRUE(outcome.info.isOK()) << outcome.info.statusCode;
    EXPECT_EQ(outcome.answer["key"].stringValue(), key);
    EXPECT_EQ(outcome.answer["hash"].stringValue(),
              QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex()));
    const QString stored = accounts->storeHandle()->get()->uploadsFolder() + "/" + key;
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(stored).constData(), &info), 0);
    // Stored files must be readable and writable by the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(storedFiles(), QStringList{key});

    std::optional<HttpResponse> served;
    // The query asks the media endpoint for a copy of the 120×90 picture scaled to a width of 60.
    auto fetch = client.send(HttpRequest::get(QUrl(service.baseUrl() + "/pictures/" + key + "?imageView2/2/w/60")),
                             [&](const HttpResponse& response) { served = response; });
    ASSERT_TRUE(waitUntil([&] { return served.has_value(); }));
    EXPECT_EQ(QImage::fromData(served->body).width(), 60);

    EXPECT_EQ(post(api::updateProfile.path, {{"avatar", key}}, mother)["code"].intValue(), 0);
    EXPECT_EQ(avatarOf(mother), key);
    // The father's profile shows the mother's new avatar as his couple's avatar.
    HttpRequest spouse = HttpRequest::get(QUrl(service.baseUrl() + api::userInfo.path));
    spouse.headers.emplace_back("Authorization", father);
    EXPECT_EQ(send(spouse)["user_info"]["couple_info"]["avatar"].stringValue(), key);
}

TEST_F(UploadEndpointsTest, HostileUploadsAreRefusedAndLeaveNothingBehind) {
    const QString before = avatarOf(mother);
    const Json granted = credentials(mother);
    const QString token = granted["token"].stringValue();
    const Json fathers = credentials(father);
    const QString used = granted["uuids"].at(0).stringValue();
    // Uploading to key 0 first lets the "a used key" case below expect 409. storedBefore is taken
    // after this upload.
    ASSERT_TRUE(upload(png(8, 8), used, token).info.isOK());
    const QStringList storedBefore = storedFiles();

    QTemporaryDir folder;
    const QString huge = folder.path() + "/huge";
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing creates a sparse 2^30-byte file.
        ASSERT_TRUE(file.resize(qint64(1) << 30)); // sparse: costs no disk
    }
    // The body starts with the well-known JPEG start bytes followed by 6 MiB of filler, so it
    // looks like a JPEG that is too large for an avatar.
    QByteArray tooLargeAvatar("\xFF\xD8\xFF\xE0", 4);
    tooLargeAvatar.append(QByteArray(6 * 1024 * 1024, 'j'));

    struct Case {
        const char* name;
        std::function<Outcome()> run;
        // For the oversized bodies both 413 and 0 are accepted, since the refusal can reach the
        // client either as a status or as the connection ending.
        QList<int> statuses; // 0: a transport failure
    };
    // Key 1 is issued but never uploaded; the avatar checks at the end use it as a key that was
    // never stored.
    const QString free = granted["uuids"].at(1).stringValue();
    const Json tasks = credentials(mother, QStringLiteral("task_record"));
    const Case cases[] = {
        {"another user's token", [&] { return upload(png(8, 8), free, fathers["token"].stringValue()); }, {401}},
        {"no token", [&] { return upload(png(8, 8), free, QString()); }, {401}},
        {"a used key", [&] { return upload(png(8, 8), used, token); }, {409}},
        {"an unissued key",
         [&] { return upload(png(8, 8), QUuid::createUuid().toString(QUuid::WithoutBraces), token); },
         {401}},
        {"a key that climbs", [&] { return upload(png(8, 8), "../service", token); }, {401}},
        {"an avatar over its limit",
         [&] { return upload(tooLargeAvatar, granted["uuids"].at(2).stringValue(), token); },
         {413, 0}},
        {"a 1 GB body",
         [&] {
             // These cases use the father's keys and token, so the mother's remaining keys are
             // left for later cases.
             return await(
                 [&](ObjectStorageClient& storage, ObjectUploadOptions options, ObjectStorageClient::Completion done) {
                     return storage.putFile(huge, fathers["uuids"].at(0).stringValue(), fathers["token"].stringValue(),
                                            std::move(options), std::move(done));
                 });
         },
         {413, 0}},
        {"an HTML page as a JPEG",
         [&] {
             return upload("<html><body>not a picture</body></html>", fathers["uuids"].at(1).stringValue(),
                           fathers["token"].stringValue());
         },
         {415}},
        {"a 30000 by 30000 PNG",
         [&] {
             return upload(pngDeclaring(30000, 30000), fathers["uuids"].at(2).stringValue(),
                           fathers["token"].stringValue());
         },
         {415}},
        {"an MPEG-4 box in front of no video",
         [&] {
             QByteArray fake("\0\0\0\x18"
                             "ftypmp42\0\0\0\0mp42isom",
                             24);
             fake.append(QByteArray(4096, 'v'));
             // The key is of task_record kind, so the file's content is checked as a video.
             return upload(fake, tasks["uuids"].at(0).stringValue(), tasks["token"].stringValue());
         },
         {415}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = c.run();
        EXPECT_FALSE(outcome.info.isOK());
        ASSERT_TRUE(outcome.info.error.has_value());
        EXPECT_TRUE(c.statuses.contains(outcome.info.statusCode)) << outcome.info.statusCode;
        // No error message may contain the mother's token.
        EXPECT_FALSE(outcome.info.error->message.contains(token));
        // 100,000 millionths is 10%, about 107 MB of the 1 GiB file.
        if (QLatin1String(c.name) == QLatin1String("a 1 GB body")) {
            // Refused long before the body was through: the service never read it.
            EXPECT_LT(outcome.mostSent, 100'000) << "millionths sent";
        }
        // After every case the uploads folder must hold exactly what it held before the cases
        // began.
        EXPECT_EQ(storedFiles(), storedBefore);
    }
    // A real video of a task is kept.
    QFile clip(platform::Image::resourceRoot() + QStringLiteral("/media/video-jump.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    EXPECT_TRUE(upload(clip.readAll(), tasks["uuids"].at(1).stringValue(), tasks["token"].stringValue()).info.isOK());
    EXPECT_EQ(storedFiles().size(), storedBefore.size() + 1);
    // The father cannot take the mother's picture, nor anybody a key never stored.
    EXPECT_EQ(post(api::updateProfile.path, {{"avatar", used}}, father)["code"].intValue(),
              AccountEndpoints::kBadAvatarCode);
    EXPECT_EQ(post(api::updateProfile.path, {{"avatar", free}}, mother)["code"].intValue(),
              AccountEndpoints::kBadAvatarCode);
    EXPECT_EQ(avatarOf(mother), before);
}

TEST_F(UploadEndpointsTest, ACancelledUploadStopsBetweenPiecesAndLeavesNothing) {
    const Json granted = credentials(mother, QStringLiteral("task_record"));
    QTemporaryDir folder;
    const QString path = folder.path() + "/photo.png";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes = png(8, 8);
        // The 8 MiB of filler make the file big enough to be sent in several pieces.
        bytes.append(QByteArray(8 * 1024 * 1024, 'p'));
        file.write(bytes);
    }
    ObjectStorageClient storage(QUrl(service.baseUrl() + UploadEndpoints::kUploadPath), &client);
    std::optional<ObjectUploadInfo> ended;
    int progressReports = 0;
    ObjectUploadOptions options;
    options.progress = [&](const QString&, double) { ++progressReports; };
    // Polled between pieces: the first piece goes, then the upload stops.
    options.isCancelled = [&] { return progressReports > 0; };
    auto upload = storage.putFile(path, granted["uuids"].at(0).stringValue(), granted["token"].stringValue(), options,
                                  [&](const ObjectUploadInfo& info, const QString&, const Json&) { ended = info; });
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
    ASSERT_TRUE(ended->error.has_value());
    // The error code must be the client's own cancellation code, not a status from the service.
    EXPECT_EQ(ended->error->code, ObjectStorageClient::kCancelled);
    // The service drops the part it had once the connection goes.
    EXPECT_TRUE(waitUntil([&] { return storedFiles().isEmpty(); }));
}

TEST_F(UploadEndpointsTest, AnUploadsCheckRunsOnTheWorkersAndItsAnswerFollowsIt) {
    // Every worker of the service is kept busy until the test lets go.
    auto letGo = std::make_shared<QSemaphore>();
    auto busy = std::make_shared<std::atomic<int>>(0);
    // The destructor releases every worker even if an ASSERT ends the test early, so the blocked
    // handlers finish and the service can shut down.
    struct Release {
        std::shared_ptr<QSemaphore> semaphore;
        ~Release() { semaphore->release(LocalService::kLaterWorkers); }
    } release{letGo};
    // Each request to this route occupies one worker: the `later` job counts itself busy, then
    // blocks on the semaphore.
    service.route("test/busy", [letGo, busy](const LocalService::Request&) {
        LocalService::Answer answer;
        answer.later = [letGo, busy] {
            ++*busy;
            letGo->acquire();
            return LocalService::envelope(0, "done");
        };
        return answer;
    });
    std::vector<Subscription> busyRequests;
    for (int i = 0; i < LocalService::kLaterWorkers; ++i) {
        busyRequests.push_back(
            client.send(HttpRequest::get(QUrl(service.baseUrl() + "/test/busy")), [](const HttpResponse&) {}));
    }
    // From here on every worker is blocked, so any work the service queues for its workers has to
    // wait.
    ASSERT_TRUE(waitUntil([&] { return busy->load() == LocalService::kLaterWorkers; }));

    const Json granted = credentials(mother, QStringLiteral("task_record"));
    const QString key = granted["uuids"].at(0).stringValue();
    // The noise picture is large enough that its full size clearly marks the whole file as
    // written.
    const QByteArray picture = noisePng(200, 150);
    auto upload = byHand(granted["token"].stringValue(), key, picture);
    ASSERT_TRUE(upload->sendRest());
    // The whole file is written out, waiting for its check.
    const QString folder = store().uploadsFolder();
    // Waiting for a file of exactly the picture's size shows the body was received and written out
    // in full.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList files = storedFiles();
        return std::any_of(files.begin(), files.end(), [&](const QString& name) {
            return QFileInfo(folder + '/' + name).size() == picture.size();
        });
    }));
    // The service answers others meanwhile, and the upload not yet.
    EXPECT_EQ(get(api::initInfo.path)["code"].intValue(), 0);
    EXPECT_FALSE(upload->hasAnswer());
    EXPECT_FALSE(store().uploads().storedUpload(key).has_value());

    // Once the workers are freed, the check runs: the upload gets a 200 answer naming its key, a
    // stored record, and the only file in the folder.
    letGo->release(LocalService::kLaterWorkers);
    QByteArray body;
    EXPECT_EQ(upload->status(&body), 200);
    EXPECT_TRUE(body.contains(key.toLatin1()));
    EXPECT_TRUE(store().uploads().storedUpload(key).has_value());
    EXPECT_EQ(storedFiles(), QStringList{key});
}

TEST_F(UploadEndpointsTest, PastTheDaysTokensTheUserIsRefusedUntilTheNextDay) {
    // Starting at noon keeps every request in this part on one service day.
    setClock(noon());
    for (int i = 0; i < UploadEndpoints::kMaxTokensPerDay; ++i) {
        ASSERT_EQ(config(mother, {{"count", "1"}, {"resource_type", "avatar"}})["code"].intValue(), 0) << i;
    }
    // Once the daily token limit is reached, a request is refused whatever kind it asks for, with
    // no token and no keys in the answer.
    const Json refused = config(mother, {{"count", "1"}, {"resource_type", "task_record"}});
    EXPECT_EQ(refused["code"].intValue(), UploadEndpoints::kTooManyUploadsCode);
    // The service returns exactly this text.
    EXPECT_EQ(refused["msg"].stringValue(), QStringLiteral("今天上传的文件太多了，请明天再试"));
    EXPECT_FALSE(refused.contains("token"));
    EXPECT_FALSE(refused.contains("uuids"));
    // Each parent has a day of their own.
    EXPECT_EQ(credentials(father)["code"].intValue(), 0);

    // A day later the mother gets credentials again, and a key from them takes a file.
    setClock(noon() + service_days::kDay);
    const Json tomorrow = credentials(mother);
    EXPECT_EQ(tomorrow["code"].intValue(), 0);
    EXPECT_TRUE(uploadWhole(tomorrow, 0, png(8, 8)).info.isOK());
}

TEST_F(UploadEndpointsTest, PastTheDaysBytesAnUploadIsRefusedAsSoonAsItsLengthTellsAndTheNextDayTakesItAgain) {
    setClock(noon());
    // The mother stored all but this much today already.
    constexpr qint64 kRoom = 64 * 1024;
    const Json earlier = credentials(mother, QStringLiteral("task_record"));
    // A stored record dated now, of kMaxBytesPerDay − kRoom bytes, leaves exactly kRoom = 65,536
    // bytes of today's allowance.
    ASSERT_TRUE(store().uploads().markStored(earlier["uuids"].at(0).stringValue(), QStringLiteral("video/mp4"),
                                             UploadEndpoints::kMaxBytesPerDay - kRoom, service.now()));
    const QByteArray large = noisePng(300, 300);
    // The noise photo must be larger than what is left for the second case to hold.
    ASSERT_GT(large.size(), kRoom);
    const QString tooMuch = QStringLiteral("今天上传的文件已超过每日上限，请明天再试");

    const Json granted = credentials(mother, QStringLiteral("task_record"));
    const QString token = granted["token"].stringValue();
    struct Case {
        const char* name;
        QByteArray file;
        int status;
        // When true, the status is read straight after the form head, before any file bytes are
        // sent.
        bool beforeTheFile; // refused before a byte of the file was sent
    };
    const Case cases[] = {
        {"a photo within what is left", png(8, 8), 200, false},
        {"a photo whose length passes what is left", large, 429, true},
        // Its length, less what a form may hold beside a file, is within
        // what is left: only its bytes tell.
        {"a file that passes what is left as it comes", pngShaped(kRoom + 8 * 1024), 429, false},
    };
    // Each case uses a different key, so a refusal in one case cannot be caused by a key used in
    // another.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = byHand(token, granted["uuids"].at(index++).stringValue(), c.file);
        ASSERT_TRUE(sent->sendFormHead());
        if (c.beforeTheFile) {
            QByteArray body;
            EXPECT_EQ(sent->status(&body), c.status);
            EXPECT_EQ(Json::parse(body).valueOr(Json())["error"].stringValue(), tooMuch);
            continue;
        }
        ASSERT_TRUE(sent->sendRest());
        QByteArray body;
        EXPECT_EQ(sent->status(&body), c.status);
        if (c.status == 429) {
            EXPECT_EQ(Json::parse(body).valueOr(Json())["error"].stringValue(), tooMuch);
        }
    }
    // Waiting until nothing is under way means no refused or finished upload still holds part of
    // the day's bytes.
    EXPECT_TRUE(waitUntil([&] { return uploads->uploadsUnderWay() == 0; }));

    // The father's day is his own.
    EXPECT_TRUE(uploadWhole(credentials(father, QStringLiteral("task_record")), 0, large).info.isOK());

    // Uploads under way hold their bytes: two that each fit, but not
    // together, are never both taken.
    setClock(noon() + service_days::kDay);
    const Json today = credentials(mother, QStringLiteral("task_record"));
    const QString spare = today["uuids"].at(0).stringValue();
    // The next day, a record of kMaxBytesPerDay − large − kRoom bytes leaves room for one large
    // photo plus kRoom. Since large > kRoom, two large photos do not fit.
    ASSERT_TRUE(store().uploads().markStored(today["uuids"].at(1).stringValue(), QStringLiteral("video/mp4"),
                                             UploadEndpoints::kMaxBytesPerDay - large.size() - kRoom, service.now()));
    const auto first = byHand(today["token"].stringValue(), today["uuids"].at(2).stringValue(), large);
    // Half of the first photo is sent, and it counts as under way before the second photo is
    // tried.
    ASSERT_TRUE(first->sendFile(0.5));
    ASSERT_TRUE(waitUntil([&] { return uploads->uploadsUnderWay() == 1; }));
    const Outcome second = uploadWhole(today, 3, large);
    EXPECT_EQ(second.info.statusCode, 429);
    ASSERT_TRUE(first->sendRest());
    // The first photo finishes with 200 after the second was refused, so the bytes it held went to
    // it.
    EXPECT_EQ(first->status(), 200);
    // What is left of the day is there for a smaller one.
    EXPECT_TRUE(upload(png(8, 8), spare, today["token"].stringValue()).info.isOK());

    // The next day the same photo is taken.
    setClock(noon() + 2 * service_days::kDay);
    EXPECT_TRUE(uploadWhole(credentials(mother, QStringLiteral("task_record")), 0, large).info.isOK());
}

TEST_F(UploadEndpointsTest, ACutOffUploadLeavesItsKeyFreeAndOneKeyIsNeverUploadedTwiceAtOnce) {
    const Json granted = credentials(mother, QStringLiteral("task_record"));
    const QString token = granted["token"].stringValue();
    const QByteArray photo = noisePng(300, 300);

    // Half the photo, then the phone loses its network.
    const QString cut = granted["uuids"].at(0).stringValue();
    {
        // The block ends this HandUpload's lifetime once its connection is cut.
        const auto half = byHand(token, cut, photo);
        ASSERT_TRUE(half->sendFile(0.5));
        ASSERT_TRUE(waitUntil([&] { return uploads->uploadsUnderWay() == 1; }));
        half->cut();
    }
    // Once the cut-off upload is no longer under way, it has left no file behind and its key is
    // free to use again.
    ASSERT_TRUE(waitUntil([&] { return uploads->uploadsUnderWay() == 0; }));
    EXPECT_TRUE(storedFiles().isEmpty());
    // The same key then takes the whole photo, and the hash in the answer matches the photo's
    // bytes.
    const Outcome again = upload(photo, cut, token);
    ASSERT_TRUE(again.info.isOK()) << again.info.statusCode;
    EXPECT_EQ(again.answer["hash"].stringValue(), digest(photo));

    // A second upload of a key under way is refused, and the first lands
    // whole.
    const QString contested = granted["uuids"].at(1).stringValue();
    const auto first = byHand(token, contested, photo);
    ASSERT_TRUE(first->sendFile(0.5));
    ASSERT_TRUE(waitUntil([&] { return uploads->uploadsUnderWay() == 1; }));
    // While the first upload of this key is still under way, a second upload to the same key gets
    // 409.
    EXPECT_EQ(upload(png(8, 8), contested, token).info.statusCode, 409);
    ASSERT_TRUE(first->sendRest());
    ASSERT_EQ(first->status(), 200);
    QFile stored(store().uploadsFolder() + "/" + contested);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The file on disk matches the photo byte for byte, so the refused second upload did not mix
    // into it.
    EXPECT_EQ(digest(stored.readAll()), digest(photo));
    // A key whose file is stored stays used.
    EXPECT_EQ(upload(png(8, 8), contested, token).info.statusCode, 409);
    EXPECT_EQ(upload(png(8, 8), cut, token).info.statusCode, 409);
}

TEST_F(UploadEndpointsTest, TheSweepDeletesWhatNothingNamesOnceItsGraceIsOverAndNeverAnUploadUnderWay) {
    const double start = noon();
    setClock(start);
    const Json avatars = credentials(mother);
    const Json photos = credentials(mother, QStringLiteral("task_record"));
    const auto stored = [&](const Json& granted, int index) {
        const QString key = granted["uuids"].at(index).stringValue();
        const Outcome outcome = upload(png(8, 8), key, granted["token"].stringValue());
        EXPECT_TRUE(outcome.info.isOK()) << index << ": " << outcome.info.statusCode;
        return key;
    };
    // Six files are stored at `start`: two avatars and four task photos. Each of the photos is
    // then named in a different way, or not at all.
    const QString replacedAvatar = stored(avatars, 0);
    const QString avatar = stored(avatars, 1);
    const QString recorded = stored(photos, 0);
    const QString mentioned = stored(photos, 1);
    const QString linked = stored(photos, 2);
    const QString forgotten = stored(photos, 3);
    ASSERT_EQ(post(api::updateProfile.path, {{"avatar", replacedAvatar}}, mother)["code"].intValue(), 0);
    // Setting the second avatar replaces the first, so nothing names the first one any more.
    ASSERT_EQ(post(api::updateProfile.path, {{"avatar", avatar}}, mother)["code"].intValue(), 0);
    const qint64 day = service_days::dayStart(start);
    // This finish record names `recorded` as its image.
    const FinishStore::Record record{0, 121, 6, AccountEndpoints::kMotherId, day, 20, std::nullopt, recorded, start};
    ASSERT_EQ(store().finishes().record(record), FinishStore::Outcome::Recorded);
    // One message mentions its key in the text; the next links to its key through the link field.
    ASSERT_TRUE(store().messages().add(
        AccountEndpoints::kFatherId,
        {0, QStringLiteral("照片"), QStringLiteral("看看这张：%1").arg(mentioned), QString(), qint64(start)}));
    ASSERT_TRUE(store().messages().add(AccountEndpoints::kFatherId,
                                       {0, QStringLiteral("照片"), QStringLiteral("新照片"),
                                        QStringLiteral("kylum://photo/%1").arg(linked), qint64(start)}));
    // Stored half a day later.
    setClock(start + 12 * 3600);
    const Json later = credentials(mother, QStringLiteral("task_record"));
    const QString young = stored(later, 0);
    // Under way as the sweep runs, however late.
    const QByteArray photo = noisePng(300, 300);
    const auto underWay = byHand(later["token"].stringValue(), later["uuids"].at(1).stringValue(), photo);
    ASSERT_TRUE(underWay->sendFile(0.5));
    ASSERT_TRUE(waitUntil([&] { return uploads->uploadsUnderWay() == 1; }));

    // Just before the grace of the files stored at `start` ends, nothing is deleted.
    EXPECT_EQ(uploads->sweepUnnamed(start + UploadEndpoints::kUnnamedGraceSeconds - 60), 0) << "all in their grace";
    // An hour past that grace, exactly two files go: the replaced avatar and the photo nothing
    // names. `young` is still within its own grace, and the upload under way is not touched.
    EXPECT_EQ(uploads->sweepUnnamed(start + UploadEndpoints::kUnnamedGraceSeconds + 3600), 2);
    struct Case {
        const char* name;
        QString key;
        bool kept;
    };
    const Case cases[] = {
        {"the avatar", avatar, true},
        {"an avatar replaced since", replacedAvatar, false},
        {"a record's photo", recorded, true},
        {"a photo a message mentions", mentioned, true},
        {"a photo a message links to", linked, true},
        {"a photo nothing names", forgotten, false},
        {"a photo still in its grace", young, true},
    };
    const QStringList files = storedFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files.contains(c.key), c.kept);
        EXPECT_EQ(store().uploads().storedUpload(c.key).has_value(), c.kept);
    }
    // The upload that was under way through the sweep still finishes with 200, and its file is
    // there.
    ASSERT_TRUE(underWay->sendRest());
    EXPECT_EQ(underWay->status(), 200);
    EXPECT_TRUE(storedFiles().contains(later["uuids"].at(1).stringValue()));

    // Their grace over, the young one and the one that was under way go
    // as well.
    EXPECT_EQ(uploads->sweepUnnamed(start + 12 * 3600 + UploadEndpoints::kUnnamedGraceSeconds + 60), 2);
    EXPECT_FALSE(storedFiles().contains(young));
    EXPECT_FALSE(storedFiles().contains(later["uuids"].at(1).stringValue()));
    EXPECT_TRUE(storedFiles().contains(avatar));
}

TEST_F(UploadEndpointsTest, AStartSweepsWhatAKilledUploadLeftAndKeepsWhatIsStored) {
    const Json granted = credentials(mother, QStringLiteral("task_record"));
    const QString kept = granted["uuids"].at(0).stringValue();
    ASSERT_TRUE(upload(png(8, 8), kept, granted["token"].stringValue()).info.isOK());
    const QString unstored = granted["uuids"].at(1).stringValue();
    const QString folder = store().uploadsFolder();
    // Written midway, checked midway, and renamed but never recorded.
    for (const QString& name : {QStringLiteral(".upload-Ab12Cd"), unstored + ".check", unstored}) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png(8, 8));
    }
    // The start-up sweep removes all three and leaves only the file that has a stored record.
    uploads->sweepLeftovers();
    EXPECT_EQ(storedFiles(), QStringList{kept});
    // The key whose file was never recorded is sent again.
    EXPECT_TRUE(upload(png(9, 9), unstored, granted["token"].stringValue()).info.isOK());
}

// A store written by the service before uploads were dated: its stored
// uploads are as old as the step that dates them, and a key an upload was
// cut off from may be sent again.
TEST(UploadStoreMigration, AStoreOfTheEarlierServiceKeepsItsUploadsForTheGraceAndFreesCutOffKeys) {
    // The store is opened at noon, and the same time is used for the service below.
    const QString path = testing_support::makeTestFolder(QStringLiteral("upload-migration")) + "/service.sqlite";
    const double opened = noon();
    const QString storedKey = QStringLiteral("0ddba11e-0000-4000-8000-000000000001");
    const QString cutKey = QStringLiteral("0ddba11e-0000-4000-8000-000000000002");
    {
        // The store is first created with the current schema, then taken back: the steps drop what
        // the later schema added, set user_version to 8, and insert rows in the older shape.
        ASSERT_TRUE(ServiceStore::open(path, opened).ok());
        // Back to the earlier schema, with what it held.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("upload-migration"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const char* statement :
             {"DROP INDEX uploads_by_age", "DROP INDEX users_by_avatar", "DROP INDEX finish_records_by_image",
              "DROP TABLE upload_days", "ALTER TABLE uploads DROP COLUMN issued_at",
              "ALTER TABLE uploads DROP COLUMN stored_at", "ALTER TABLE uploads DROP COLUMN bytes",
              "PRAGMA user_version = 8",
              "INSERT INTO upload_tokens (token_hash, user_id, kind, expires_at)"
              " VALUES ('earlier-token', 10086, 'task_record', 4000000000)",
              "INSERT INTO uploads (key, token_hash, state, content_type)"
              " VALUES ('0ddba11e-0000-4000-8000-000000000001', 'earlier-token', 'stored', 'image/png')",
              "INSERT INTO uploads (key, token_hash, state)"
              " VALUES ('0ddba11e-0000-4000-8000-000000000002', 'earlier-token', 'taken')"}) {
            // Each statement must succeed, and a failure reports the statement and its SQL error.
            ASSERT_TRUE(query.exec(QString::fromLatin1(statement)))
                << statement << ": " << query.lastError().text().toStdString();
        }
        // The query is finished and the connection closed inside the scope. The connection is
        // removed only after `db` has gone out of scope, so no handle is still alive when it is
        // removed.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("upload-migration"));

    LocalService service;
    // Opening through the handle at the same `opened` time brings the store up to the current
    // schema.
    const auto accounts = AccountEndpoints::install(
        service, std::make_shared<ServiceStoreHandle>([&] { return ServiceStore::open(path, opened); }));
    const auto uploads = UploadEndpoints::install(service, accounts);
    ServiceStore& store = *accounts->storeHandle()->get();
    ASSERT_EQ(store.schemaVersion(), ServiceStore::kSchemaVersion);
    {
        // The stored key needs a file on disk for the sweep to delete.
        QFile file(store.uploadsFolder() + "/" + storedKey);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png(8, 8));
    }
    // The key that was only taken can be taken again, while the stored key stays used.
    EXPECT_EQ(store.uploads().takeKey(QStringLiteral("earlier-token"), cutKey), UploadStore::Take::Taken);
    EXPECT_EQ(store.uploads().takeKey(QStringLiteral("earlier-token"), storedKey), UploadStore::Take::Used);
    // The migrated stored upload is dated at `opened`, so it survives until its grace is over.
    // After that the sweep removes both its record and its file.
    EXPECT_EQ(uploads->sweepUnnamed(opened + UploadEndpoints::kUnnamedGraceSeconds - 60), 0);
    EXPECT_TRUE(store.uploads().storedUpload(storedKey).has_value());
    EXPECT_EQ(uploads->sweepUnnamed(opened + UploadEndpoints::kUnnamedGraceSeconds + 60), 1);
    EXPECT_FALSE(store.uploads().storedUpload(storedKey).has_value());
    EXPECT_FALSE(QFile::exists(store.uploadsFolder() + "/" + storedKey));
}

} // namespace

} // namespace upload_endpoints_test
