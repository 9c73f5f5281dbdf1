/*
 * Checks how the browser model turns what its constructors and setters are given into image and
 * video addresses, a poster picture and a weakly held source view, and where a video's cached file
 * lives and when it can be played. The fixture sets image_base_url and service_base_url so that
 * file ids resolve against fixed bases, and the expected addresses are built with the same
 * NSURLKYAdditions helpers the model uses.
 */
#include "media/KYPhotoBrowserModel.h"

#include "kit/NSStringKYAdditions.h"
#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Settings.h"
#include "platform/toolkit/controls/ImageView.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace ky_photo_browser_model_test {

namespace {

class KYPhotoBrowserModelTest : public ::testing::Test {
protected:
    KYPhotoBrowserModelTest() {
        platform::Settings::shared().set("image_base_url", "https://img.kylum.example");
        platform::Settings::shared().set("service_base_url", "https://api.kylum.example");
    }
};

// Each case gives the media type, both addresses and whether a picture is held; videoIdentifier is
// the MD5 hash of the video address, and empty when there is none.
TEST_F(KYPhotoBrowserModelTest, AddressesAreNormalisedAsTheyAreSet) {
    const platform::Image poster = platform::Image::withColor(platform::Color::white(), QSizeF(4, 3));
    const QString imageOfId = NSURLKYAdditions::imageURLWithUUID(QStringLiteral("f00d"), 3).toString();
    const QString videoOfId = NSURLKYAdditions::videoDownloadURLWithUUID(QStringLiteral("v1d")).toString();
    struct Case {
        const char* name;
        std::shared_ptr<KYPhotoBrowserModel> model;
        KYPhotoBrowserMediaType type;
        QString imageUrl;
        QString videoUrl;
        bool hasImage;
    };
    // A file id becomes a full image or video address, an address is kept as given, and an empty
    // address stays empty. A video's poster is either the id or the picture, so the last case has
    // a picture and no image address.
    const Case cases[] = {
        {"a picture by file id", KYPhotoBrowserModel::photoWithImage({}, "f00d", nullptr), KYPhotoBrowserMediaTypeImage,
         imageOfId, "", false},
        {"a picture by address", KYPhotoBrowserModel::photoWithImage(poster, "https://x.example/a.png", nullptr),
         KYPhotoBrowserMediaTypeImage, "https://x.example/a.png", "", true},
        {"a picture without address", KYPhotoBrowserModel::photoWithImage({}, "", nullptr),
         KYPhotoBrowserMediaTypeImage, "", "", false},
        {"a video by file id with a poster address",
         KYPhotoBrowserModel::videoWithImageElement(QStringLiteral("f00d"), "v1d", nullptr),
         KYPhotoBrowserMediaTypeVideo, imageOfId, videoOfId, false},
        {"a video by address with a poster picture",
         KYPhotoBrowserModel::videoWithImageElement(poster, "https://v.example/a.mp4", nullptr),
         KYPhotoBrowserMediaTypeVideo, "", "https://v.example/a.mp4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.model->mediaType(), c.type);
        EXPECT_EQ(c.model->imageUrl(), c.imageUrl);
        EXPECT_EQ(c.model->videoUrl(), c.videoUrl);
        EXPECT_EQ(bool(c.model->image()), c.hasImage);
        EXPECT_EQ(c.model->videoIdentifier(),
                  c.videoUrl.isEmpty() ? QString() : NSStringKYAdditions::MD5Hash(c.videoUrl));
    }
}

// For a video the poster is one or the other: whichever was set first wins against a later
// address, and a later picture replaces an earlier address.
TEST_F(KYPhotoBrowserModelTest, AVideoPosterIsAPictureOrAnAddressNeverBoth) {
    const platform::Image poster = platform::Image::withColor(platform::Color::black(), QSizeF(2, 2));
    auto video = KYPhotoBrowserModel::videoWithImageElement(poster, "https://v.example/a.mp4", nullptr);
    // The picture was set first, so this address is dropped rather than kept beside it.
    video->setImageUrl("https://x.example/poster.png");
    EXPECT_TRUE(video->imageUrl().isEmpty()) << "an address after the picture is dropped";

    auto other = KYPhotoBrowserModel::videoWithImageElement(QStringLiteral("https://x.example/p.png"),
                                                            "https://v.example/b.mp4", nullptr);
    ASSERT_FALSE(other->imageUrl().isEmpty());
    other->setImage(poster);
    EXPECT_TRUE(other->imageUrl().isEmpty()) << "a picture clears the address set before";
    EXPECT_TRUE(other->image() == poster);

    // A picture keeps both: its placeholder and its large address.
    auto photo = KYPhotoBrowserModel::photoWithImage(poster, "https://x.example/a.png", nullptr);
    EXPECT_TRUE(photo->image() == poster);
    EXPECT_EQ(photo->imageUrl(), "https://x.example/a.png");
}

// With no picture given, the model takes the source image view's picture; it keeps only a weak
// reference to the view, so the view goes away when its last owner lets go.
TEST_F(KYPhotoBrowserModelTest, AnImageViewSourceLendsItsPictureAndIsHeldWeakly) {
    const platform::Image shown = platform::Image::withColor(platform::Color::white(), QSizeF(8, 8));
    auto source = platform::View::create<platform::ImageView>(shown);
    auto model = KYPhotoBrowserModel::photoWithImage({}, "https://x.example/a.png", source);
    EXPECT_TRUE(model->image() == shown);
    EXPECT_EQ(model->containerView(), source);
    source.reset();
    // Once the test's shared pointer is reset, nothing else holds the view.
    EXPECT_EQ(model->containerView(), nullptr);
}

// A video's cache file is named from its identifier inside the temporary folder's Video subfolder,
// and it counts as playable only when the finished file exists.
TEST_F(KYPhotoBrowserModelTest, AVideoPlaysFromItsCacheOnlyOnceTheDownloadIsComplete) {
    auto video = KYPhotoBrowserModel::videoWithImageElement({}, "https://v.example/c.mp4", nullptr);
    const QUrl file = KYPhotoBrowserModel::videoURLWithIdentifier(video->videoIdentifier());
    // The address path and the identifier path reach the same file.
    EXPECT_EQ(file, KYPhotoBrowserModel::videoURLWithUrl("https://v.example/c.mp4"));
    EXPECT_TRUE(file.toLocalFile().startsWith(platform::AppDirs::tempDir() + "/Video/"));
    // In Qt's permission flags 0x0077 covers the group and other bits, so the folder must grant
    // nothing beyond its owner.
    EXPECT_EQ(QFileInfo(KYPhotoBrowserModel::videoBasePath()).permissions() & 0x0077, 0) << "owner-only folder";
    // Removing the file first makes sure no earlier run left it playable.
    QFile::remove(file.toLocalFile());
    EXPECT_TRUE(video->videoPlayableURL().isEmpty());

    // A download under way is only a ".part" beside it.
    QFile part(file.toLocalFile() + ".part");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("half");
    part.close();
    EXPECT_TRUE(video->videoPlayableURL().isEmpty());

    QFile whole(file.toLocalFile());
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
    whole.write("whole");
    whole.close();
    // Only now that the finished file exists does the video play from the cache.
    EXPECT_EQ(video->videoPlayableURL(), file);

    // Any other address plays as it is.
    auto local = KYPhotoBrowserModel::videoWithImageElement({}, "file:///videos/a.mp4", nullptr);
    // A file address is not downloaded, so it plays directly; the last removals keep the cache
    // empty for other tests.
    EXPECT_EQ(local->videoPlayableURL(), QUrl("file:///videos/a.mp4"));
    QFile::remove(file.toLocalFile());
    QFile::remove(file.toLocalFile() + ".part");
}

} // namespace

} // namespace ky_photo_browser_model_test
