#include "service/UploadEndpoints.h"

#include "platform/net/HttpClient.h"
#include "platform/net/ObjectStorageClient.h"
#include "service/AccountEndpoints.h"
#include "service/MediaEndpoints.h"
#include "service/ServiceStore.h"
#include "tests/support/TestSupport.h"

#include "platform/ui/core/Image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QUuid>

#include <optional>
#include <set>

#include <sys/stat.h>

using namespace platform;
using namespace platform::net;
using testing_support::waitUntil;

namespace {

const QString kSecret = QStringLiteral("dummySecretForTests0000000000000000000000");

QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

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

// A small PNG whose header declares a canvas of width × height.
QByteArray pngDeclaring(int width, int height) {
    QByteArray bytes = png(8, 8);
    // The header chunk follows the 8-byte signature: length, "IHDR", data.
    QByteArray data = bytes.mid(16, 13);
    for (int i = 0; i < 4; ++i) {
        data[i] = char((width >> (24 - 8 * i)) & 0xFF);
        data[4 + i] = char((height >> (24 - 8 * i)) & 0xFF);
    }
    const quint32 crc = crc32(QByteArray("IHDR") + data);
    QByteArray crcBytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        crcBytes[i] = char((crc >> (24 - 8 * i)) & 0xFF);
    }
    bytes.replace(16, 13, data);
    bytes.replace(29, 4, crcBytes);
    return bytes;
}

class UploadEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        accounts->setClientSecret(kSecret);
        UploadEndpoints::install(service, accounts);
        MediaEndpoints::install(service, [this] { return accounts->storeHandle()->get(); }, QString());
        mother = signIn(AccountEndpoints::kMotherPhone);
        father = signIn(AccountEndpoints::kFatherPhone);
    }

    Json send(const HttpRequest& request) {
        std::optional<HttpResponse> response;
        auto subscription = client.send(request, [&](const HttpResponse& answer) { response = answer; });
        EXPECT_TRUE(waitUntil([&] { return response.has_value(); }));
        const Result<Json> json = response ? response->json() : Result<Json>(Error{});
        return json.ok() ? *json : Json();
    }
    QByteArray signIn(const QString& phone) {
        send(HttpRequest::formPost(QUrl(service.baseUrl() + "/api/common/send_validation_code"),
                                   {{"type", "sms"}, {"mobile_phone", phone}}));
        const Json grant = send(HttpRequest::formPost(
            QUrl(service.baseUrl() + "/api/oauth/token"),
            {{"grant_type", "validation_code"}, {"client_id", "1"}, {"client_secret", kSecret}, {"username", phone},
             {"validation_code", accounts->validationCodeFor(phone)}}));
        return (grant["token_type"].stringValue() + " " + grant["access_token"].stringValue()).toUtf8();
    }
    Json config(const QByteArray& authorization, const FormParams& query) {
        HttpRequest request = HttpRequest::get(QUrl(service.baseUrl() + UploadEndpoints::kConfigPath), query);
        request.headers.emplace_back("Authorization", authorization);
        return send(request);
    }
    Json credentials(const QByteArray& authorization, const QString& kind = QStringLiteral("avatar")) {
        return config(authorization, {{"count", "3"}, {"resource_type", kind}});
    }
    Json post(const QString& path, const FormParams& fields, const QByteArray& authorization) {
        HttpRequest request = HttpRequest::formPost(QUrl(service.baseUrl() + path), fields);
        request.headers.emplace_back("Authorization", authorization);
        return send(request);
    }
    QString avatarOf(const QByteArray& authorization) {
        HttpRequest request = HttpRequest::get(QUrl(service.baseUrl() + "/api/account/user_info"));
        request.headers.emplace_back("Authorization", authorization);
        return send(request)["user_info"]["avatar"].stringValue();
    }

    struct Outcome {
        ObjectUploadInfo info;
        Json answer;
        qint64 mostSent = 0;
    };
    Outcome await(const std::function<Subscription(ObjectStorageClient&, ObjectUploadOptions, ObjectStorageClient::Completion)>& start) {
        ObjectStorageClient storage(QUrl(service.baseUrl() + UploadEndpoints::kUploadPath), &client);
        std::optional<Outcome> outcome;
        qint64 sentFraction = 0;
        ObjectUploadOptions options;
        options.progress = [&](const QString&, double fraction) {
            sentFraction = std::max<qint64>(sentFraction, qint64(fraction * 1'000'000));
        };
        auto subscription = start(storage, options, [&](const ObjectUploadInfo& info, const QString&, const Json& answer) {
            outcome = Outcome{info, answer, 0};
        });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        if (outcome) {
            outcome->mostSent = sentFraction;
        }
        return outcome.value_or(Outcome{});
    }
    Outcome upload(const QByteArray& bytes, const QString& key, const QString& token) {
        return await([&](ObjectStorageClient& storage, ObjectUploadOptions options, ObjectStorageClient::Completion done) {
            return storage.putData(bytes, key, token, std::move(options), std::move(done));
        });
    }
    QStringList storedFiles() const {
        return QDir(accounts->storeHandle()->get()->uploadsFolder()).entryList(QDir::Files | QDir::Hidden);
    }

    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts = AccountEndpoints::install(service);
    HttpClient client;
    QByteArray mother;
    QByteArray father;
};

TEST_F(UploadEndpointsTest, CredentialsAreBoundToAKindAndKeptOnlyAsAHash) {
    struct Case {
        const char* name;
        FormParams query;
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
        EXPECT_GE(token.size(), 40);
        std::set<QString> keys;
        answer["uuids"].forEach([&](const Json& key) { keys.insert(key.stringValue()); });
        EXPECT_EQ(int(keys.size()), c.keys);
        UploadStore& uploads = accounts->storeHandle()->get()->uploads();
        EXPECT_FALSE(uploads.grant(token).has_value());
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
        ASSERT_TRUE(uploads.grant(hash).has_value());
        EXPECT_EQ(uploads.grant(hash)->userId, AccountEndpoints::kMotherId);
    }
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
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(storedFiles(), QStringList{key});

    std::optional<HttpResponse> served;
    auto fetch = client.send(HttpRequest::get(QUrl(service.baseUrl() + "/pictures/" + key + "?imageView2/2/w/60")),
                             [&](const HttpResponse& response) { served = response; });
    ASSERT_TRUE(waitUntil([&] { return served.has_value(); }));
    EXPECT_EQ(QImage::fromData(served->body).width(), 60);

    EXPECT_EQ(post("/api/account/update_profile", {{"avatar", key}}, mother)["code"].intValue(), 0);
    EXPECT_EQ(avatarOf(mother), key);
    HttpRequest spouse = HttpRequest::get(QUrl(service.baseUrl() + "/api/account/user_info"));
    spouse.headers.emplace_back("Authorization", father);
    EXPECT_EQ(send(spouse)["user_info"]["couple_info"]["avatar"].stringValue(), key);
}

TEST_F(UploadEndpointsTest, HostileUploadsAreRefusedAndLeaveNothingBehind) {
    const QString before = avatarOf(mother);
    const Json granted = credentials(mother);
    const QString token = granted["token"].stringValue();
    const Json fathers = credentials(father);
    const QString used = granted["uuids"].at(0).stringValue();
    ASSERT_TRUE(upload(png(8, 8), used, token).info.isOK());
    const QStringList storedBefore = storedFiles();

    QTemporaryDir folder;
    const QString huge = folder.path() + "/huge";
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30)); // sparse: costs no disk
    }
    QByteArray tooLargeAvatar("\xFF\xD8\xFF\xE0", 4);
    tooLargeAvatar.append(QByteArray(6 * 1024 * 1024, 'j'));

    struct Case {
        const char* name;
        std::function<Outcome()> run;
        QList<int> statuses; // 0: a transport failure
    };
    const QString free = granted["uuids"].at(1).stringValue();
    const Json tasks = credentials(mother, QStringLiteral("task_record"));
    const Case cases[] = {
        {"another user's token", [&] { return upload(png(8, 8), free, fathers["token"].stringValue()); }, {401}},
        {"no token", [&] { return upload(png(8, 8), free, QString()); }, {401}},
        {"a used key", [&] { return upload(png(8, 8), used, token); }, {409}},
        {"an unissued key", [&] { return upload(png(8, 8), QUuid::createUuid().toString(QUuid::WithoutBraces), token); }, {401}},
        {"a key that climbs", [&] { return upload(png(8, 8), "../service", token); }, {401}},
        {"an avatar over its limit", [&] { return upload(tooLargeAvatar, granted["uuids"].at(2).stringValue(), token); },
         {413, 0}},
        {"a 1 GB body",
         [&] {
             return await([&](ObjectStorageClient& storage, ObjectUploadOptions options, ObjectStorageClient::Completion done) {
                 return storage.putFile(huge, fathers["uuids"].at(0).stringValue(), fathers["token"].stringValue(),
                                        std::move(options), std::move(done));
             });
         },
         {413, 0}},
        {"an HTML page as a JPEG",
         [&] { return upload("<html><body>not a picture</body></html>", fathers["uuids"].at(1).stringValue(), fathers["token"].stringValue()); },
         {415}},
        {"a 30000 by 30000 PNG",
         [&] { return upload(pngDeclaring(30000, 30000), fathers["uuids"].at(2).stringValue(), fathers["token"].stringValue()); },
         {415}},
        {"an MPEG-4 box in front of no video",
         [&] {
             QByteArray fake("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24);
             fake.append(QByteArray(4096, 'v'));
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
        EXPECT_FALSE(outcome.info.error->message.contains(token));
        if (QLatin1String(c.name) == QLatin1String("a 1 GB body")) {
            // Refused long before the body was through: the service never read it.
            EXPECT_LT(outcome.mostSent, 100'000) << "millionths sent";
        }
        EXPECT_EQ(storedFiles(), storedBefore);
    }
    // A real video of a task is kept.
    QFile clip(platform::Image::resourceRoot() + QStringLiteral("/media/video-jump.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    EXPECT_TRUE(upload(clip.readAll(), tasks["uuids"].at(1).stringValue(), tasks["token"].stringValue()).info.isOK());
    EXPECT_EQ(storedFiles().size(), storedBefore.size() + 1);
    // The father cannot take the mother's picture, nor anybody a key never stored.
    EXPECT_EQ(post("/api/account/update_profile", {{"avatar", used}}, father)["code"].intValue(),
              AccountEndpoints::kBadAvatarCode);
    EXPECT_EQ(post("/api/account/update_profile", {{"avatar", free}}, mother)["code"].intValue(),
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
    auto upload = storage.putFile(path, granted["uuids"].at(0).stringValue(), granted["token"].stringValue(),
                                  options, [&](const ObjectUploadInfo& info, const QString&, const Json&) { ended = info; });
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
    ASSERT_TRUE(ended->error.has_value());
    EXPECT_EQ(ended->error->code, ObjectStorageClient::kCancelled);
    // The service drops the part it had once the connection goes.
    EXPECT_TRUE(waitUntil([&] { return storedFiles().isEmpty(); }));
}

} // namespace
