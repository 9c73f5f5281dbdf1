#include "service/media/KeptPictures.h"

#include "platform/foundation/DeviceClock.h"
#include "platform/net/HttpClient.h"
#include "service/EmbeddedService.h"
#include "service/courses/CourseEndpoints.h"
#include "service/media/ServicePictures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/service/ServiceRequests.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace kept_pictures_test {

using namespace platform;
using namespace platform::net;

namespace {

const QString kSecret = QStringLiteral("dummySecretForTests0000000000000000000000");
constexpr double kNow = 1'797'442'200;
const QString kPhotoKey = QStringLiteral("0badcafe-0000-4000-8000-00000000c0de");
// Long before anything the test makes: the first to go.
const QDateTime kLongAgo = QDateTime::fromSecsSinceEpoch(1'600'000'000);

// Every file of the folder, hidden ones too.
qint64 bytesIn(const QString& folder) {
    qint64 total = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        total += file.size();
    }
    return total;
}

// A file of `bytes` that takes no room on the disk (a hole), written long
// ago.
void plantOld(const QString& path, qint64 bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(bytes));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(kLongAgo, QFileDevice::FileModificationTime));
}

class KeptPicturesTest : public ::testing::Test, protected testing_support::ServiceRequests {
protected:
    KeptPicturesTest() : ServiceRequests([this] { return service.baseUrl(); }) {}

    void SetUp() override {
        const QString folder = testing_support::makeTestFolder(QStringLiteral("kept-pictures"));
        service.setClockSkew(kNow - DeviceClock::now());
        accounts = AccountEndpoints::install(service);
        accounts->setClientSecret(kSecret);
        auto opened = ServiceStore::open(folder + QStringLiteral("/service.sqlite"), service.now());
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        store = std::shared_ptr<ServiceStore>(std::move(opened).value());
        courses = CourseEndpoints::install(service, accounts, store);
        pictures = store->picturesFolder();
        // A parent's photo, stored as an upload is.
        QImage photo(1600, 1200, QImage::Format_RGB32);
        photo.fill(QColor(40, 120, 200));
        ASSERT_TRUE(store->uploads().issue(QStringLiteral("kept-pictures-token"),
                                           {AccountEndpoints::kMotherId, QStringLiteral("task_record"), kNow + 3600},
                                           {kPhotoKey}, kNow));
        ASSERT_EQ(store->uploads().takeKey(QStringLiteral("kept-pictures-token"), kPhotoKey), UploadStore::Take::Taken);
        QFile file(store->uploadsFolder() + '/' + kPhotoKey);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(ServicePictures::encodeJpeg(photo)), 0);
        file.close();
        ASSERT_TRUE(store->uploads().markStored(kPhotoKey, QStringLiteral("image/jpeg")));
    }

    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<ServiceStore> store;
    std::shared_ptr<CourseEndpoints> courses;
    QString pictures;
};

} // namespace

// The service's own pictures as drawn, the widths asked of them and of
// uploaded photos, and temporaries left by kills are all counted against
// one cap; past it, the oldest go, whatever they are, and never the file
// just made.
TEST_F(KeptPicturesTest, EveryFileBesideThePicturesSharesOneCapTheOldestGoingFirst) {
    struct Case {
        const char* what;
        QString planted;   // a file name in the pictures folder
        qint64 bytes;      // its size
        QString asked;     // the picture asked for, with its width
        QString made;      // the file that answer keeps
        bool plantedStays; // under the cap nothing goes
    };
    const QString avatar = AccountEndpoints::kMotherAvatar;
    const QString otherAvatar = AccountEndpoints::kFatherAvatar;
    const Case cases[] = {
        {"under the cap nothing goes", kPhotoKey + "@w50.jpg", 4096, avatar + "?imageView2/2/w/60", avatar + "@w60.png",
         true},
        {"a photo's copy makes room for a drawn picture's", kPhotoKey + "@w900.jpg", KeptPictures::kMaxBytes,
         avatar + "?imageView2/2/w/64", avatar + "@w64.png", false},
        {"a drawn picture's copy makes room for a photo's", otherAvatar + "@w200.png", KeptPictures::kMaxBytes,
         kPhotoKey + "?imageView2/2/w/100", kPhotoKey + "@w100.jpg", false},
        {"a drawn picture as drawn counts too", otherAvatar + ".png", KeptPictures::kMaxBytes,
         kPhotoKey + "?imageView2/2/w/101", kPhotoKey + "@w101.jpg", false},
        {"a temporary a kill left counts and goes", "." + kPhotoKey + "@w3945.jpg.atomicwrite-Ab12Cd",
         KeptPictures::kMaxBytes, avatar + "?imageView2/2/w/65", avatar + "@w65.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString planted = pictures + '/' + c.planted;
        plantOld(planted, c.bytes);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        send(HttpRequest::get(QUrl(service.baseUrl() + CourseEndpoints::kPicturesFolder + '/' + c.asked)));
        EXPECT_EQ(last.status, 200);
        EXPECT_FALSE(QImage::fromData(last.body).isNull());
        EXPECT_TRUE(QFileInfo::exists(pictures + '/' + c.made)) << "the file just made stays";
        EXPECT_EQ(QFileInfo::exists(planted), c.plantedStays);
        EXPECT_LE(bytesIn(pictures), KeptPictures::kMaxBytes);
        QFile::remove(planted);
    }
}

// A start removes what writes cut short by a kill left beside the
// pictures, before any picture is asked for, and keeps every picture.
TEST(KeptPicturesStart, RemovesWhatKilledWritesLeftBesideThePictures) {
    const QString folder = testing_support::makeTestFolder(QStringLiteral("kept-pictures-start"));
    const QString storePath = folder + QStringLiteral("/service.sqlite");
    QString pictures;
    {
        auto opened = ServiceStore::open(storePath, DeviceClock::now());
        ASSERT_TRUE(opened.ok());
        pictures = opened.value()->picturesFolder();
    }
    const QStringList left = {"." + kPhotoKey + "@w3945.jpg.atomicwrite-Xy12Zw",
                              "." + AccountEndpoints::kMotherAvatar + "@w700.png.atomicwrite-0a1B2c",
                              "." + AccountEndpoints::kMotherAvatar + ".png.atomicwrite-QQQQQQ"};
    const QStringList kept = {kPhotoKey + "@w300.jpg", AccountEndpoints::kMotherAvatar + "@w64.png"};
    for (const QString& name : left + kept) {
        QFile file(pictures + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
    EmbeddedService service(EmbeddedService::Options{storePath, kSecret, folder + QStringLiteral("/media")});
    service.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return service.isServing(); }));
    const QStringList found = QDir(pictures).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(found.join(", ").toStdString(), expected.join(", ").toStdString());
}

} // namespace kept_pictures_test
