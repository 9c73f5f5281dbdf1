/*
 * Tests PhotoLibrary. It reads a folder tree into smart albums and user albums on a background
 * thread, types each file by its content, sizes and dates it from EXIF or the file, and serves
 * images and prepared thumbnails. The PhotoLibraryFolder fixture builds a tree with one file of
 * each kind and loads it before every test. The helpers here turn the callback APIs into blocking
 * calls by waiting for the answer. Answers are tied to an owner's lifetime, and a request whose
 * Subscription is reset never answers. RecycledThumbnails checks that pictures given back through
 * recycle become memory for later reads only while nothing else shares them.
 */
#include "platform/photos/PhotoLibrary.h"

#include "platform/foundation/Scheduler.h"
#include "platform/photos/PhotoFileInfo.h"
#include "tests/platform/photos/PhotoFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace photo_library_test {

using namespace platform;
using namespace photo_fixtures;

namespace {

// Keeps the fetch order, so both which assets came and in what order can be compared by name.
std::vector<QString> identifiers(const std::vector<PhotoAsset>& assets) {
    std::vector<QString> names;
    for (const PhotoAsset& asset : assets) {
        names.push_back(asset.localIdentifier);
    }
    return names;
}

// Reads the library's folder and waits until the read is applied.
void loadNow(PhotoLibrary& library) {
    // The Lifetime and the ready flag live only for this call. waitUntil holds the test here until
    // the callback sets ready, or fails the assertion when time runs out.
    Lifetime lifetime;
    bool ready = false;
    library.load(lifetime.owner(), [&ready] { ready = true; });
    // An ASSERT in a helper returns only from the helper; the calling test goes on.
    ASSERT_TRUE(testing_support::waitUntil([&ready] { return ready; }));
}

// Blocking form of createVideoAsset. It returns the callback's result, or an Error with domain
// test and code 0 when no answer came in time, so the caller's ok() check fails.
Result<PhotoAsset> createVideoNow(PhotoLibrary& library, const QString& source) {
    Lifetime lifetime;
    std::optional<Result<PhotoAsset>> created;
    library.createVideoAsset(source, lifetime.owner(),
                             [&created](Result<PhotoAsset> result) { created.emplace(std::move(result)); });
    if (!testing_support::waitUntil([&created] { return created.has_value(); })) {
        return Error{QStringLiteral("test"), 0, QStringLiteral("no answer")};
    }
    return std::move(*created);
}

// A linear scan by subtype. When none matches, it records a failure and returns a default
// collection so the test can go on.
PhotoCollection smartAlbum(const PhotoLibrary& library, PhotoCollectionSubtype subtype) {
    for (const PhotoCollection& collection : library.smartAlbums()) {
        if (collection.subtype == subtype) {
            return collection;
        }
    }
    ADD_FAILURE() << "no smart album " << static_cast<qint64>(subtype);
    return {};
}

// A library folder with something of everything:
//   root:               old.jpg (EXIF date 2020), new.png
//   Trip/:              turned.jpg (EXIF orientation 6), clip.mp4
//   Hidden/:            secret.jpg
//   Recently Deleted/:  gone.jpg
//   Empty/:             nothing
//   Odd/:               page.jpg (HTML), huge.png (declares 30000x30000),
//                       movie.jpg (a video by content), .hidden-by-dot.png,
//                       link.png (a link to new.png)
class PhotoLibraryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root = testing_support::makeTestFolder(QStringLiteral("photo-library"));
        writeFile(root + "/old.jpg", jpegWithExif(halves({64, 48}), 1, "2020:05:01 10:00:00"));
        writeFile(root + "/new.png", encoded(halves({40, 30}), "PNG"));
        writeFile(root + "/Trip/turned.jpg", jpegWithExif(halves({80, 40}), 6));
        // The small clip is made by ffmpeg once per run; an empty path means the tool failed, and
        // the fixture stops here.
        const QString small = clip(Clip::Small);
        ASSERT_FALSE(small.isEmpty());
        ASSERT_TRUE(QFile::copy(small, root + "/Trip/clip.mp4"));
        writeFile(root + "/Hidden/secret.jpg", encoded(halves({8, 8}), "JPEG"));
        writeFile(root + "/Recently Deleted/gone.jpg", encoded(halves({8, 8}), "JPEG"));
        QDir().mkpath(root + "/Empty");
        writeFile(root + "/Odd/page.jpg", "<!DOCTYPE html><html><body>not a photo</body></html>");
        writeFile(root + "/Odd/huge.png", pngDeclaring({30000, 30000}));
        // The clip is copied under a .jpg name; the library must find it as a video by its
        // content.
        ASSERT_TRUE(QFile::copy(small, root + "/Odd/movie.jpg"));
        writeFile(root + "/Odd/.hidden-by-dot.png", encoded(halves({8, 8}), "PNG"));
        // A symbolic link to new.png, which the library must not list.
        ASSERT_TRUE(QFile::link(root + "/new.png", root + "/Odd/link.png"));
        thumbnails = testing_support::makeTestFolder(QStringLiteral("thumbs"));
        // The second argument is the folder where thumbnails are written.
        library = std::make_unique<PhotoLibrary>(root, thumbnails);
        loadNow(*library);
    }

    QString root;
    QString thumbnails;
    std::unique_ptr<PhotoLibrary> library;
};

} // namespace

TEST_F(PhotoLibraryFolder, SmartAlbumsComeByCountWithTheCameraRollHoldingEveryAlbumsFiles) {
    struct Expected {
        PhotoCollectionSubtype subtype;
        int count;
    };
    // The camera roll: the root's two, Trip's two, Odd's video.
    const Expected expected[] = {
        {PhotoCollectionSubtype::SmartAlbumUserLibrary, 5},
        {PhotoCollectionSubtype::SmartAlbumVideos, 2},
        {PhotoCollectionSubtype::SmartAlbumAllHidden, 1},
        {PhotoCollectionSubtype::SmartAlbumRecentlyDeleted, 1},
    };
    // Smart albums come in a fixed order: user library, videos, hidden, recently deleted. The roll
    // counts root 2 + Trip 2 + Odd's movie.jpg 1 = 5, and the videos are clip.mp4 and movie.jpg,
    // 2.
    const auto smart = library->smartAlbums();
    ASSERT_EQ(smart.size(), std::size(expected));
    for (size_t i = 0; i < smart.size(); ++i) {
        EXPECT_EQ(smart[i].type, PhotoCollectionType::SmartAlbum);
        EXPECT_EQ(smart[i].subtype, expected[i].subtype) << i;
        EXPECT_EQ(smart[i].estimatedAssetCount, expected[i].count) << i;
    }

    // Hidden and deleted files are in no other collection; links, dot
    // files, pages and oversized pictures in none at all.
    const auto roll = library->fetchAssets(smart[0]);
    EXPECT_EQ(identifiers(roll).size(), 5u);
    for (const QString& id : identifiers(roll)) {
        EXPECT_FALSE(id.startsWith("Hidden/") || id.startsWith("Recently Deleted/")) << id.toStdString();
    }
    // Each rejected file has no asset at all under its path relative to the root.
    for (const char* missing : {"Odd/page.jpg", "Odd/huge.png", "Odd/.hidden-by-dot.png", "Odd/link.png"}) {
        EXPECT_FALSE(library->asset(QString::fromUtf8(missing))) << missing;
    }
}

TEST_F(PhotoLibraryFolder, UserAlbumsAreTheFoldersButHiddenAndDeletedWithTheirCountsByType) {
    struct Expected {
        QString title;
        int all;
        int images;
    };
    // User albums come in title order, without Hidden and Recently Deleted. Odd lists only
    // movie.jpg, a video, so it has 0 images; Trip has turned.jpg and clip.mp4.
    const Expected expected[] = {{"Empty", 0, 0}, {"Odd", 1, 0}, {"Trip", 2, 1}};
    const auto albums = library->userAlbums();
    ASSERT_EQ(albums.size(), std::size(expected));
    for (size_t i = 0; i < albums.size(); ++i) {
        SCOPED_TRACE(expected[i].title.toStdString());
        EXPECT_EQ(albums[i].type, PhotoCollectionType::Album);
        EXPECT_EQ(albums[i].localizedTitle, expected[i].title);
        EXPECT_EQ(albums[i].estimatedAssetCount, expected[i].all);
        // The first member of the fetch options is the set of media types to include. Image alone
        // gives Trip 1; both types give the full count.
        EXPECT_EQ(library->fetchAssets(albums[i], {{PhotoMediaType::Image}}).size(), size_t(expected[i].images));
        EXPECT_EQ(library->fetchAssets(albums[i], {{PhotoMediaType::Image, PhotoMediaType::Video}}).size(),
                  size_t(expected[i].all));
    }
}

TEST_F(PhotoLibraryFolder, AssetsAreTypedByContentSizedUprightAndDatedFromExifElseTheFile) {
    // Stored 80x40 with orientation 6, so the asset reports the upright 40x80.
    const auto turned = library->asset("Trip/turned.jpg");
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->mediaType, PhotoMediaType::Image);
    EXPECT_EQ(QSize(turned->pixelWidth, turned->pixelHeight), QSize(40, 80));

    // Named .jpg but holding the 320x180 two-second clip, so it is typed Video with the clip's
    // size and a duration within 0.1 s.
    const auto movie = library->asset("Odd/movie.jpg");
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->mediaType, PhotoMediaType::Video);
    EXPECT_EQ(QSize(movie->pixelWidth, movie->pixelHeight), QSize(320, 180));
    EXPECT_NEAR(movie->duration, 2.0, 0.1);

    const auto old = library->asset("old.jpg");
    ASSERT_TRUE(old);
    // The EXIF date carries no zone and is read as local time; comparing seconds since 1970 checks
    // that conversion.
    const QDateTime taken(QDate(2020, 5, 1), QTime(10, 0), Qt::LocalTime);
    EXPECT_EQ(old->creationDate.timeIntervalSince1970(), double(taken.toSecsSinceEpoch()));
    const auto fresh = library->asset("new.png");
    ASSERT_TRUE(fresh);
    // new.png has no EXIF date, so its creation date falls back to the file's modification time,
    // to the millisecond.
    EXPECT_NEAR(fresh->creationDate.timeIntervalSince1970(),
                QFileInfo(root + "/new.png").lastModified().toMSecsSinceEpoch() / 1000.0, 0.001);

    // Newest first, the 2020 photo last; oldest first turns it round.
    const auto roll = smartAlbum(*library, PhotoCollectionSubtype::SmartAlbumUserLibrary);
    // The default fetch puts the newest first, so the 2020 photo is last; the options {{}, false}
    // reverse that. keyAsset must be the first of the default fetch.
    EXPECT_EQ(identifiers(library->fetchAssets(roll)).back(), "old.jpg");
    EXPECT_EQ(identifiers(library->fetchAssets(roll, {{}, false})).front(), "old.jpg");
    EXPECT_EQ(library->keyAsset(roll)->localIdentifier, identifiers(library->fetchAssets(roll)).front());
}

TEST_F(PhotoLibraryFolder, ImageRequestsAreUprightAndScaledByModeNeverEnlarged) {
    const auto turned = library->asset("Trip/turned.jpg");
    ASSERT_TRUE(turned);
    struct Case {
        QSize target;
        PhotoContentMode mode;
        QSize expected;
    };
    // turned.jpg is 40x80 upright. Fitting 20x20 scales by 0.25 to 10x20. Filling 20x20 scales by
    // 0.5 to 20x40, covering the target. Filling 400x400 would need a scale of 10, but images are
    // never enlarged, so it stays 40x80.
    const Case cases[] = {
        {PhotoLibrary::kMaximumSize, PhotoContentMode::AspectFit, {40, 80}},
        {{20, 20}, PhotoContentMode::AspectFit, {10, 20}},
        {{20, 20}, PhotoContentMode::AspectFill, {20, 40}},
        {{400, 400}, PhotoContentMode::AspectFill, {40, 80}},
    };
    for (const Case& c : cases) {
        const QImage image = library->requestImage(*turned, c.target, c.mode);
        EXPECT_EQ(image.size(), c.expected) << c.target.width() << " " << int(c.mode);
    }
    // Stored with red on the left, turned a quarter clockwise: red on top.
    const QImage upright = library->requestImage(*turned, PhotoLibrary::kMaximumSize, PhotoContentMode::AspectFit);
    // In the 40x80 upright picture, (20, 10) is in the top half and (20, 70) in the bottom half.
    EXPECT_GT(qRed(upright.pixel(20, 10)), 200);
    EXPECT_GT(qBlue(upright.pixel(20, 70)), 200);

    // A video gives its first frame.
    const auto movie = library->asset("Odd/movie.jpg");
    ASSERT_TRUE(movie);
    // The first frame is 320x180; fitting 160x160 scales by 0.5 to 160x90.
    EXPECT_EQ(library->requestImage(*movie, {160, 160}, PhotoContentMode::AspectFit).size(), QSize(160, 90));
}

TEST_F(PhotoLibraryFolder, AnOversizedPictureIsNeverDecoded) {
    // Even asked for by hand, as if it had been listed.
    PhotoAsset huge;
    huge.localIdentifier = "Odd/huge.png";
    huge.filePath = root + "/Odd/huge.png";
    huge.mediaType = PhotoMediaType::Image;
    EXPECT_TRUE(library->requestImage(huge, {100, 100}, PhotoContentMode::AspectFill).isNull());
    library->prepareThumbnails({huge}, {100, 100}, PhotoContentMode::AspectFill);
    // waitForThumbnails blocks until the background thumbnail work is done, so hasThumbnail
    // reflects its outcome.
    library->waitForThumbnails();
    EXPECT_FALSE(library->hasThumbnail(huge, {100, 100}, PhotoContentMode::AspectFill));
}

TEST_F(PhotoLibraryFolder, ThumbnailsMadeAheadAreReadBackAndAChangedFileIsMadeAgain) {
    const auto roll = library->fetchAssets(smartAlbum(*library, PhotoCollectionSubtype::SmartAlbumUserLibrary));
    const QSize size(24, 24);
    library->prepareThumbnails(roll, size, PhotoContentMode::AspectFill);
    library->waitForThumbnails();
    for (const PhotoAsset& asset : roll) {
        SCOPED_TRACE(asset.localIdentifier.toStdString());
        ASSERT_TRUE(library->hasThumbnail(asset, size, PhotoContentMode::AspectFill));
        // Thumbnails are kept per size and content mode, and AspectFit was never prepared.
        EXPECT_FALSE(library->hasThumbnail(asset, size, PhotoContentMode::AspectFit));
        const QImage thumbnail = library->requestImage(asset, size, PhotoContentMode::AspectFill);
        // AspectFill covers the 24x24 target, so the shorter side is at least 24.
        EXPECT_GE(std::min(thumbnail.width(), thumbnail.height()), 24);
    }

    // Another picture in the same file's place: the old thumbnail is not it.
    const auto fresh = library->asset("new.png");
    ASSERT_TRUE(fresh);
    // The file is rewritten at 50x30 and its modification time set a minute ahead, so it differs
    // in content, size and time from when its thumbnail was made.
    writeFile(root + "/new.png", encoded(halves({50, 30}), "PNG"));
    QFile file(root + "/new.png");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    EXPECT_FALSE(library->hasThumbnail(*fresh, size, PhotoContentMode::AspectFill));
}

TEST_F(PhotoLibraryFolder, ACreatedVideoIsCopiedIntoTheCameraRollUnderAFreeName) {
    int changes = 0;
    // The Subscription must stay alive for changes to be counted.
    Subscription observing = library->observeChanges([&changes] { ++changes; });
    const QString source = clip(Clip::Small);
    const QString copyOfExisting = root + "/small.mp4";
    // An unrelated file already named small.mp4 sits in the root. The copy must take small-1.mp4
    // and leave that file as written, which is checked by its size.
    writeFile(copyOfExisting, "someone else's file");

    auto created = createVideoNow(*library, source);
    ASSERT_TRUE(created.ok()) << created.error().message.toStdString();
    EXPECT_EQ(created->localIdentifier, "small-1.mp4");
    EXPECT_EQ(created->mediaType, PhotoMediaType::Video);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(QFileInfo(copyOfExisting).size(), qint64(strlen("someone else's file")));
    EXPECT_EQ(QFileInfo(created->filePath).size(), QFileInfo(source).size());
    // The created video is the newest, so it heads the Videos smart album.
    EXPECT_EQ(library->fetchAssets(smartAlbum(*library, PhotoCollectionSubtype::SmartAlbumVideos)).front(), *created);

    // What is not a video is refused, and nothing is left of it.
    const QStringList before = QDir(root).entryList(QDir::Files | QDir::Hidden);
    auto refused = createVideoNow(*library, root + "/new.png");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, PhotoLibrary::kNotAVideo);
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), before);
    // A refused creation sends no change notification.
    EXPECT_EQ(changes, 1);
}

TEST_F(PhotoLibraryFolder, TheFolderIsReadOffTheMainThreadOnceForEveryoneWaiting) {
    const std::thread::id mainThread = std::this_thread::get_id();
    // The hook pushes here from whichever thread reads; it runs for one read at a time, so there
    // is no lock.
    std::vector<std::thread::id> readers; // written by one read at a time
    PhotoLibrary fresh(root, thumbnails);
    // The hook runs once per folder read, which lets the test count reads and record their thread.
    fresh.setReadHookForTesting([&readers] { readers.push_back(std::this_thread::get_id()); });
    Lifetime lifetime;
    int answers = 0;
    fresh.load(lifetime.owner(), [&] {
        ++answers;
        EXPECT_TRUE(fresh.isLoaded());
    });
    // Both loads are made before any read finishes; they must share one read, and both must be
    // answered.
    fresh.load(lifetime.owner(), [&answers] { ++answers; });
    // Nothing read yet, nothing answered in the call: an empty library.
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(fresh.isLoaded());
    EXPECT_TRUE(fresh.userAlbums().empty());
    // Exactly one read answered both callers, and it ran on a thread other than the test's.
    ASSERT_TRUE(testing_support::waitUntil([&answers] { return answers == 2; }));
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_NE(readers[0], mainThread);
    EXPECT_EQ(smartAlbum(fresh, PhotoCollectionSubtype::SmartAlbumUserLibrary).estimatedAssetCount, 5);

    // Once read, a caller is answered from what was read.
    fresh.load(lifetime.owner(), [&answers] { ++answers; });
    ASSERT_TRUE(testing_support::waitUntil([&answers] { return answers == 3; }));
    EXPECT_EQ(readers.size(), 1u);

    // A request given up before it runs never answers.
    Subscription request = fresh.requestImage(*fresh.asset("new.png"), {20, 20}, PhotoContentMode::AspectFit,
                                              lifetime.owner(), [](QImage) { ADD_FAILURE() << "answered"; });
    request.reset();
    Scheduler::main().waitForBackground();
}

TEST_F(PhotoLibraryFolder, AReloadDuringAReadReadsAgainAfterIt) {
    // The first read is held, once it has read the folder, until the folder
    // has changed: only a second read can see the change.
    std::promise<void> release;
    // The hook blocks the first read on this gate until the test releases it.
    std::shared_future<void> gate = release.get_future().share();
    // Atomic, because the hook runs off the test thread while the test polls it.
    std::atomic<int> reads = 0;
    PhotoLibrary fresh(root, thumbnails);
    fresh.setReadHookForTesting([&reads, gate] {
        if (reads++ == 0) {
            gate.wait();
        }
    });
    int changes = 0;
    Subscription observing = fresh.observeChanges([&changes] { ++changes; });
    Lifetime lifetime;
    bool loaded = false;
    bool reloaded = false;
    fresh.load(lifetime.owner(), [&loaded] { loaded = true; });
    // Once the first read is inside the hook it has already read the folder, so later.png, written
    // next, is unseen by it.
    EXPECT_TRUE(testing_support::waitUntil([&reads] { return reads == 1; }));
    writeFile(root + "/later.png", encoded(halves({8, 8}), "PNG"));
    // A reload while the first read is held must queue a second read to run after it.
    fresh.reload(lifetime.owner(), [&reloaded] { reloaded = true; });
    // The first read is still held on the gate, so its callback cannot have run.
    EXPECT_FALSE(loaded);
    release.set_value();

    ASSERT_TRUE(testing_support::waitUntil([&] { return loaded && reloaded; }));
    // Two reads in all: the held one and the one the reload asked for, which found later.png.
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(fresh.asset("later.png"));
    // The first read is no change; the second found one.
    EXPECT_EQ(changes, 1);
}

// A library of three one-colour photos, red, green and blue, whose
// thumbnails are made, read as a grid reads them.
class RecycledThumbnails : public ::testing::Test {
protected:
    void SetUp() override {
        // Writes three 120x90 one-colour JPEGs named 0.jpg, 1.jpg and 2.jpg.
        const QString root = testing_support::makeTestFolder(QStringLiteral("recycled"));
        for (size_t i = 0; i < colours.size(); ++i) {
            QImage photo(QSize(120, 90), QImage::Format_RGB32);
            photo.fill(colours[i]);
            writeFile(root + QStringLiteral("/%1.jpg").arg(i), encoded(photo, "JPEG"));
        }
        library = std::make_unique<PhotoLibrary>(root, testing_support::makeTestFolder(QStringLiteral("thumbs")));
        loadNow(*library);
        assets = library->fetchAssets(smartAlbum(*library, PhotoCollectionSubtype::SmartAlbumUserLibrary));
        ASSERT_EQ(assets.size(), colours.size());
        // Sorting by identifier makes assets[i] the picture of colours[i].
        std::sort(assets.begin(), assets.end(),
                  [](const PhotoAsset& a, const PhotoAsset& b) { return a.localIdentifier < b.localIdentifier; });
        // Thumbnails are made at 40x40 AspectFill before any test reads, and read() asks for that
        // same size.
        library->prepareThumbnails(assets, size, PhotoContentMode::AspectFill);
        library->waitForThumbnails();
    }

    // Asks for one asset's thumbnail through requestImages and blocks until the callback fills
    // picture, or returns a null image if no answer came. The returned subscriptions live until
    // the return, which keeps the request from being given up while waiting.
    QImage read(size_t which) {
        std::optional<QImage> picture;
        const auto requests = library->requestImages(
            {assets[which]}, size, PhotoContentMode::AspectFill, lifetime.owner(),
            [&picture](std::vector<std::optional<QImage>> pictures) { picture = std::move(pictures.front()); });
        EXPECT_TRUE(testing_support::waitUntil([&picture] { return picture.has_value(); }));
        return picture.value_or(QImage());
    }

    // Checks the centre pixel within 24 per channel, since JPEG shifts one-colour pictures
    // slightly.
    static bool shows(const QImage& picture, const QColor& colour) {
        const QColor centre = picture.pixelColor(picture.rect().center());
        return std::abs(centre.red() - colour.red()) < 24 && std::abs(centre.green() - colour.green()) < 24
               && std::abs(centre.blue() - colour.blue()) < 24;
    }

    // Which picture's memory an image is, whatever the address of its
    // pixels (freed memory may be handed out again at the same address).
    static qint64 memoryOf(const QImage& picture) { return picture.cacheKey() >> 32; }

    const std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue};
    const QSize size{40, 40};
    std::unique_ptr<PhotoLibrary> library;
    std::vector<PhotoAsset> assets;
    Lifetime lifetime;
};

// A grid gives back the thumbnails its memory lets go of: the next ones are
// read into their memory, each showing its own picture; one still shown
// somewhere is never written over.
TEST_F(RecycledThumbnails, TakeTheNextThumbnailsAndShowOnlyTheirOwn) {
    QImage red = read(0);
    ASSERT_TRUE(shows(red, Qt::red));
    const qint64 redMemory = memoryOf(red);
    // Moving red in hands over the test's only reference, so its memory is free for the green read
    // to reuse.
    library->recycle(std::move(red));
    const QImage green = read(1);
    EXPECT_TRUE(shows(green, Qt::green));
    EXPECT_EQ(memoryOf(green), redMemory) << "read into the recycled picture";

    // Given back while still shown: the next picture takes memory of its own.
    const QImage shownGreen = green;
    // shownGreen shares green's pixels, so this recycled picture is still referenced and must not
    // be written over.
    library->recycle(green);
    const QImage blue = read(2);
    EXPECT_TRUE(shows(blue, Qt::blue));
    EXPECT_TRUE(shows(shownGreen, Qt::green));
    EXPECT_NE(memoryOf(blue), memoryOf(shownGreen));
}

// A read the grid gives up before it began (it moved past the row) leaves
// the recycled picture it took along to the next read, rather than freeing
// it: on a busy machine many are given up, and each later read would
// otherwise take fresh memory, slower still.
TEST_F(RecycledThumbnails, AReadGivenUpBeforeItBeganLeavesItsPictureToTheNext) {
    QImage red = read(0);
    const qint64 redMemory = memoryOf(red);
    library->recycle(std::move(red));

    // Every background thread held, so the read waits its turn.
    std::promise<void> release;
    const std::shared_future<void> gate = release.get_future().share();
    // Twice the ideal thread count of blocking tasks keeps every background thread busy, so the
    // request below cannot start before release.
    for (int i = 0; i < 2 * QThread::idealThreadCount(); ++i) {
        Scheduler::main().background([gate] { gate.wait(); }, noOwner, [] {});
    }
    // The request takes the recycled red picture but is given up, by clearing its subscriptions,
    // before it can run. If its callback is called at all, it must get no picture.
    std::vector<Subscription> givenUp =
        library->requestImages({assets[1]}, size, PhotoContentMode::AspectFill, lifetime.owner(),
                               [](std::vector<std::optional<QImage>> pictures) { EXPECT_FALSE(pictures.front()); });
    givenUp.clear();
    release.set_value();
    // Releasing the gate and waiting lets the held tasks and what is left of the given-up read
    // finish before the next read.
    Scheduler::main().waitForBackground();

    const QImage blue = read(2);
    EXPECT_TRUE(shows(blue, Qt::blue));
    EXPECT_EQ(memoryOf(blue), redMemory) << "read into the picture the given-up read took";
}

TEST(PhotoLibrary, AMissingRootIsAnEmptyLibrary) {
    // The root does not exist, yet loading must finish and leave an empty library.
    PhotoLibrary library(testing_support::makeTestFolder(QStringLiteral("nowhere")) + "/missing",
                         testing_support::makeTestFolder(QStringLiteral("thumbs")));
    loadNow(library);
    EXPECT_TRUE(library.userAlbums().empty());
    // Smart albums may still be listed, but each has a count of 0 and fetches nothing.
    for (const PhotoCollection& collection : library.smartAlbums()) {
        EXPECT_EQ(collection.estimatedAssetCount, 0);
        EXPECT_TRUE(library.fetchAssets(collection).empty());
    }
}

TEST(PhotoFiles, MediaTypeComesFromTheContentNotTheName) {
    const QString folder = testing_support::makeTestFolder(QStringLiteral("sniff"));
    struct Case {
        const char* name;
        QByteArray bytes;
        PhotoMediaType expected;
    };
    QFile small(clip(Clip::Small));
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    const QByteArray mp4 = small.readAll();
    // An empty file and an HTML page are Unknown. An MP4 under .png is a Video. JPEG under .mp4
    // and PNG with no extension are Images. The eight-byte header under .jpg counts as a Video,
    // and the twelve-byte header under .mp4 is Unknown.
    const Case cases[] = {
        {"page.jpg", "<html><body>hello</body></html>", PhotoMediaType::Unknown},
        {"empty.png", "", PhotoMediaType::Unknown},
        {"movie.png", mp4, PhotoMediaType::Video},
        {"photo.mp4", encoded(halves({8, 8}), "JPEG"), PhotoMediaType::Image},
        {"noname", encoded(halves({8, 8}), "PNG"), PhotoMediaType::Image},
        {"webm.jpg", QByteArray("\x1A\x45\xDF\xA3\x01\x00\x00\x00", 8), PhotoMediaType::Video},
        {"still.mp4",
         QByteArray("\0\0\0\x18"
                    "ftypheic",
                    12),
         PhotoMediaType::Unknown},
    };
    for (const Case& c : cases) {
        const QString path = folder + '/' + c.name;
        writeFile(path, c.bytes);
        // Each name is chosen to disagree with its bytes, so only sniffing the content gives the
        // expected type.
        EXPECT_EQ(photo_files::sniffMediaType(path), c.expected) << c.name;
    }
}

} // namespace photo_library_test
