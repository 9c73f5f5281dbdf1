/*
 * Exercises the photo picker end to end. Pure checks of the selection rules, cell formatting and
 * size helpers come first. Fixture scenarios then build a file-backed photo library in a test
 * folder, open a picker over it and drive it with taps, drags and pinches through UiDriver.
 * Helpers draw photos whose parts can be told apart and make clips with the ffmpeg tool, stamping
 * modification times so the library's newest-first order is known. The clock moves only through
 * workFor, which drains background work first, so a test decides when handed-back results may
 * reach the cells; the destructor drains again before clearing the shared library.
 */
#include "media/KYPhotoPicker.h"

#include "media/KYPhotoPickerAlbumCell.h"
#include "media/KYPhotoPickerCollectionCell.h"
#include "media/KYPhotoPickerImageHandlerController.h"
#include "media/KYPhotoPickerMatrix.h"
#include "media/KYPhotoPickerPreviewCell.h"
#include "media/KYPhotoPickerPreviewController.h"
#include "media/KYPhotoPickerSelectionRules.h"
#include "tests/media/ScriptedMediaEngine.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/photos/Camera.h"
#include "platform/photos/PhotoFileInfo.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/PrivacyAccess.h"
#include "platform/photos/VideoExport.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/text/Label.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaysBack.h"
#include "tests/support/UiDriver.h"
#include "controls/KYAlertController.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ky_photo_picker_test {

using testing_support::UiDriver;

namespace {

namespace Rules = KYPhotoPickerSelectionRules;

// A photo whose every part is told apart: four quarters of colour, a
// gradient across and a number in the middle.
QImage photo(QSize size, int seed) {
    // RGB32 has no alpha, so each pixel is written whole as a QRgb straight through the scan line.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Halves are split at the integer midpoint, so for a width of 1200 the right half
            // starts at x = 600.
            const bool right = x >= size.width() / 2;
            const bool bottom = y >= size.height() / 2;
            // Red is fixed at 230 on the right and rises with the seed on the left. Green is 210
            // below and 50 above. Blue runs across the width, offset by the seed and wrapped at
            // 256. Example: seed 2, width 1200, x = 600 gives red 230 and blue (600 * 200 / 1200 +
            // 40) % 256 = 140.
            line[x] = qRgb(right ? 230 : 30 + seed * 10, bottom ? 210 : 50, (x * 200 / size.width() + seed * 20) % 256);
        }
    }
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font;
    // Digits a quarter of the image's height, so a 900-pixel-high photo gets 225-pixel digits that
    // survive thumbnail scaling.
    font.setPixelSize(size.height() / 4);
    painter.setFont(font);
    // The seed is drawn centred over the whole image, on top of the colour quarters.
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(seed));
    return image;
}

// Makes a clip with the ffmpeg tool (once per run) and returns its path.
QString clip(const QString& name, const QStringList& arguments) {
    // Function-local and static, so the cache lasts the whole test process and each named clip is
    // made at most once per run, whichever test asks first.
    static std::map<QString, QString> made;
    // A cached name returns its path without checking that the file is still there.
    if (auto found = made.find(name); found != made.end()) {
        return found->second;
    }
    // Every clip goes in the same folder, keyed only by the name; two calls with one name but
    // different arguments get the first clip.
    const QString path = testing_support::makeTestFolder(QStringLiteral("clips")) + '/' + name;
    QProcess ffmpeg;
    // "-y" lets ffmpeg overwrite a file left at that path. The caller's arguments come before the
    // output path, which ffmpeg takes last.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments + QStringList{path});
    // Two minutes at most. A timeout or nonzero exit records a non-fatal failure with ffmpeg's
    // error text, and the test goes on.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg could not make " << name.toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString();
        // Failures are not cached, so a later call with the same name tries again.
        return {};
    }
    // Only a clip that was made successfully is remembered.
    made.emplace(name, path);
    return path;
}

// Seconds of a moving test picture with a tone, at a size.
QString testClip(const QString& name, double seconds, const QString& size) {
    // Two generated inputs: a 30 fps moving test picture of the given size and length, and a 440
    // Hz tone of the same length. They are encoded as H.264 in yuv420p with AAC audio, and
    // -shortest ends the file with the shorter stream. Example: ("short.mp4", 2, "64x48") gives a
    // two-second 64x48 clip with sound.
    return clip(name,
                QStringList{"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1:r=30:d=%2").arg(size).arg(seconds), "-f",
                            "lavfi", "-i", QStringLiteral("sine=f=440:d=%1").arg(seconds), "-c:v", "libx264", "-preset",
                            "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// Asks ffprobe for the streams and the container as JSON; tests read stream codecs and sizes from
// the "streams" array.
QJsonObject ffprobe(const QString& path) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
    // The exit status is not checked; output that is not JSON parses to an empty object, whose
    // "streams" array is then empty.
    probe.waitForFinished(60000);
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

// The delegate handed to each picker. It keeps every callback's payload in arrival order, so a
// test can count sends and inspect what each carried.
class Recorder : public KYPhotoPickerDelegate {
public:
    void KYPhotoPickerDidClipImage(KYPhotoPicker&, const platform::Image& image) override {
        clipped.push_back(image);
        // Taken at the moment of the clip callback. It is true when the presenter is gone or
        // presents nothing, meaning the picker was already dismissed before the delegate heard of
        // the clip.
        pickerWasGone = !presenter.lock() || !presenter.lock()->presentedViewController();
    }
    void KYPhotoPickerDidSelectImages(KYPhotoPicker&, const std::vector<platform::Image>& images) override {
        imageLists.push_back(images);
    }
    void KYPhotoPickerDidSelectVideo(KYPhotoPicker&, const KYPhotoPickerVideoModel& video) override {
        videos.push_back(video);
    }
    // Weak, so the Recorder keeps no presenter alive; the fixture points it at its own presenter.
    std::weak_ptr<platform::ViewController> presenter;
    std::vector<platform::Image> clipped;
    std::vector<std::vector<platform::Image>> imageLists;
    std::vector<KYPhotoPickerVideoModel> videos;
    // Written only by the clip callback; stays false in tests that never clip.
    bool pickerWasGone = false;
};

class KYPhotoPickerTest : public ::testing::Test {
protected:
    // Order matters: folders first, then photo and camera access granted so open() finds no
    // question pending unless a test resets it, then the presenter rooted and laid out before any
    // picker is presented over it.
    KYPhotoPickerTest() {
        root = testing_support::makeTestFolder(QStringLiteral("library"));
        thumbnails = testing_support::makeTestFolder(QStringLiteral("thumbnails"));
        // Access is set globally, so a test that sets it to NotDetermined leaves that value for
        // any later open in the same test.
        platform::PrivacyAccess::setStatus(platform::PrivacyResource::PhotoLibrary,
                                           platform::AuthorizationStatus::Authorized);
        platform::PrivacyAccess::setStatus(platform::PrivacyResource::Camera,
                                           platform::AuthorizationStatus::Authorized);
        // Without a root view controller in the window, the picker's presentation would have
        // nothing to present over.
        driver.window().setRootViewController(presenter);
        driver.window().layoutIfNeededNow();
        recorder->presenter = presenter;
    }
    ~KYPhotoPickerTest() override {
        // Drains background work before the fixture's members go. Thumbnail work still under way
        // on the library is awaited too, and only then is the shared library cleared.
        platform::Scheduler::main().waitForBackground();
        if (library) {
            library->waitForThumbnails();
        }
        // Clears the shared library so the next test's picker cannot reach this test's library.
        platform::PhotoLibrary::setSharedForTesting(nullptr);
    }

    // A photo file with a modification time `minute` minutes into the day,
    // so that the newest-first order is known.
    void addPhoto(const QString& relative, int seed, QSize size = QSize(1200, 900), int minute = 0) {
        // The relative path may name an album folder, as in "Family/park.png"; mkpath makes it
        // first.
        const QString path = root + '/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        // An ASSERT inside a void helper ends only the helper; the calling test goes on with the
        // photo missing.
        ASSERT_TRUE(photo(size, seed).save(path));
        // Stamping after the save, because saving sets the modification time to now.
        stamp(path, minute);
    }
    // Copies a made file, such as a clip, into the library under a relative path and gives it a
    // known age. QFile::copy refuses to overwrite, so each path can be added once per library.
    void addFile(const QString& relative, const QString& source, int minute) {
        const QString path = root + '/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::copy(source, path));
        stamp(path, minute);
    }
    // Sets only the modification time; the library's newest-first order follows from it.
    static void stamp(const QString& path, int minute) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Minutes count from a fixed morning, so a larger minute is newer. Example: minute 9 lands
        // eight minutes after minute 1, so a file stamped 9 sorts before one stamped 1.
        file.setFileTime(QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addSecs(minute * 60),
                         QFileDevice::FileModificationTime);
    }
    // Small photos of as many colours, far more than one screen of them.
    void addColouredPhotos(int count) {
        // Every file goes straight into the root, so all of them are in the camera roll and no
        // other album.
        for (int i = 0; i < count; ++i) {
            QImage solid(QSize(120, 90), QImage::Format_RGB32);
            // Consecutive photos differ in hue by 9, far more than the 3-per-channel tolerance of
            // showsItsOwnColour, so a neighbour's thumbnail cannot pass for a cell's own.
            solid.fill(QColor::fromHsv(i * 9, 220, 230));
            const QString path = root + QStringLiteral("/c%1.png").arg(i);
            ASSERT_TRUE(solid.save(path));
            // Photo i gets minute i, so the last one made is the newest and is listed first.
            stamp(path, i);
        }
    }
    // The grid's cells that show an asset (not the camera's).
    static std::vector<std::shared_ptr<KYPhotoPickerCollectionCell>> assetCells(platform::CollectionView& grid) {
        // Only visible cells are looked at; cells scrolled away and recycled are not.
        std::vector<std::shared_ptr<KYPhotoPickerCollectionCell>> cells;
        for (const auto& visible : grid.visibleCells()) {
            auto cell = std::dynamic_pointer_cast<KYPhotoPickerCollectionCell>(visible);
            // A negative model index marks the camera tile, as the cell test's index -1 shows.
            // Cells of any other class fail the cast and are skipped too.
            if (cell && cell->model().index >= 0) {
                cells.push_back(cell);
            }
        }
        return cells;
    }
    // Whether the cell shows its own asset's colour; neighbours differ by
    // far more than the scaling's rounding.
    static ::testing::AssertionResult showsItsOwnColour(const KYPhotoPicker& picker,
                                                        KYPhotoPickerCollectionCell& cell) {
        // The cell's shown bitmap; a null one means no thumbnail has arrived yet.
        const QImage shown = cell.photoImageView()->image().bitmap();
        if (shown.isNull()) {
            return ::testing::AssertionFailure() << "item " << cell.model().index << " shows nothing yet";
        }
        // The asset file is read whole from disk here, on the test's side, to get the true colour;
        // at() throws if the index is past the assets.
        const QImage file(picker.assets().at(size_t(cell.model().index)).filePath);
        // Only centre pixels are compared, so scaling blur at the edges cannot make a match fail.
        const QColor a = shown.pixelColor(shown.rect().center());
        const QColor b = file.pixelColor(file.rect().center());
        const int difference =
            std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
        // 3 per channel allows for rounding when the thumbnail is scaled.
        if (difference > 3) {
            return ::testing::AssertionFailure() << "item " << cell.model().index << " is off by " << difference;
        }
        return ::testing::AssertionSuccess();
    }

    // Opens a picker over the library as it now is.
    std::shared_ptr<KYPhotoPicker> open(KYPhotoPickerType type) {
        // Each call builds a new library over the root folder, so files added or removed since the
        // last open are read anew.
        library = std::make_shared<platform::PhotoLibrary>(root, thumbnails);
        // The picker reaches the library through the shared instance, so it must be set before the
        // picker is made.
        platform::PhotoLibrary::setSharedForTesting(library);
        // A new picker each time; the Recorder is shared by every picker a test opens.
        auto picker = std::make_shared<KYPhotoPicker>();
        picker->setPickerType(type);
        picker->setDelegate(recorder);
        // The picker is presented over the fixture's presenter; alertOverPicker and the tests'
        // dismissals depend on that chain.
        picker->presentInViewController(presenter);
        // One second with background work drained, so the presentation settles before the wait.
        workFor();
        // The library is read off the main thread; then the grid's
        // thumbnails are. Until a first question is answered nothing is read.
        EXPECT_TRUE(workUntil([&] {
            return picker->albumInited()
                   || platform::PhotoLibrary::authorizationStatus() == platform::AuthorizationStatus::NotDetermined;
        }));
        // Another second after the albums load, giving the first thumbnails a chance to land.
        workFor();
        return picker;
    }

    // True once done() holds; whether and when waitUntil gives up is up to testing_support.
    bool workUntil(const std::function<bool()>& done) {
        // Each poll moves the clock by a tenth of a second with background work drained, so a
        // condition that depends on timers can become true.
        return testing_support::waitUntil([&] {
            workFor(0.1);
            return done();
        });
    }

    // What the background pool was given handed back, then `seconds` on
    // the clock, and the window laid out.
    void workFor(double seconds = 1) {
        // Draining first lets the main queue receive what the background finished before the clock
        // moves. Tests that must keep results away from the cells call waitForBackground alone and
        // lay out without advancing.
        platform::Scheduler::main().waitForBackground();
        // Zero seconds is allowed: results are drained and the window is laid out with no time
        // passing.
        driver.advanceAndLayOut(seconds);
    }

    // Item 0 of the grid is the camera tile, so asset i sits at item i + 1: item 1 is the newest
    // asset, and item 3 opens asset 2 in the preview.
    std::shared_ptr<KYPhotoPickerCollectionCell> gridCellAt(KYPhotoPicker& picker, int item) {
        // The cast yields null when the item has no cell, for instance when it is scrolled away.
        return std::dynamic_pointer_cast<KYPhotoPickerCollectionCell>(
            picker.collectionView()->cellForItemAtIndexPath(platform::IndexPath{0, item}));
    }

    // The alert the picker presents.
    std::shared_ptr<KYAlertController> alertOverPicker() {
        // Alerts go over the picker's navigation controller, which is itself presented by the
        // presenter; null when either level is empty or the top is no KYAlertController.
        auto presented = presenter->presentedViewController();
        // An alert presented elsewhere, for instance on the preview, would not be found here.
        return presented ? std::dynamic_pointer_cast<KYAlertController>(presented->presentedViewController()) : nullptr;
    }

    // Taps the alert's button titled `title` and lets it go.
    void answerPickerAlert(const QString& title) {
        // ASSERT failures here end only this helper.
        auto alert = alertOverPicker();
        ASSERT_TRUE(alert);
        // The alert's own button: the bar behind it has buttons of the same
        // titles.
        const auto button = driver.buttonTitled(title, alert->view());
        ASSERT_TRUE(button) << title.toStdString();
        // Once the button is tapped, a full second is given for the alert to go away before the
        // test goes on.
        driver.tap(*button);
        workFor();
    }

    // A video page plays through the scripted engine.
    ScriptedMediaModule media;
    // The library's folder; added files and their subfolders go here and become albums.
    QString root;
    // Where the library writes thumbnails; a test may swap it for a fresh folder before an open.
    QString thumbnails;
    // The library of the latest open(); the destructor waits on its thumbnails.
    std::shared_ptr<platform::PhotoLibrary> library;
    // Owns the window every picker is shown in and performs all taps, drags, pinches and
    // snapshots.
    UiDriver driver;
    // The plain view controller every picker is presented over; its presented controller tells
    // whether a picker is up.
    std::shared_ptr<platform::ViewController> presenter = std::make_shared<platform::ViewController>();
    // Shared, so each new picker gets the same Recorder and a test sees every send it caused.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

} // namespace

// Each case calls check with the candidate, the last selected item, how many are selected and a
// limit of 8. The verdict's allowed flag, replace flag and tip must all match the case.
TEST(KYPhotoPickerSelectionRulesTest, PhotosUpToTheLimitOrOneShortVideo) {
    // A photo carries no duration.
    const Rules::Item photo{false, 0};
    // A video is built from its length in seconds, so the duration limit can be probed at
    // fractions.
    const auto video = [](double seconds) { return Rules::Item{true, seconds}; };
    // One row per rule, named for its trace, so a failing row is reported by name.
    const struct {
        const char* name;
        Rules::Item candidate;
        // nullopt when nothing is selected yet.
        std::optional<Rules::Item> last;
        // How many items are selected when the candidate is tried.
        quint64 selected;
        bool allowed;
        bool replaces;
        QString tip;
    } cases[] = {
        {"30.4 s rounds to 30", video(30.4), std::nullopt, 0, true, false, {}},
        {"30.5 s rounds to 31", video(30.5), std::nullopt, 0, false, false,
         QStringLiteral("只允许发送时长为30秒内的视频")},
        {"a second video replaces the first", video(12), video(3), 1, true, true, {}},
        {"a long second video", video(45), video(3), 1, false, false, QStringLiteral("只允许发送时长为30秒内的视频")},
        {"a photo beside a video", photo, video(3), 1, false, false, QStringLiteral("照片和视频不能同时选择")},
        {"a video beside photos", video(3), photo, 2, false, false, QStringLiteral("照片和视频不能同时选择")},
        {"the eighth photo", photo, photo, 7, true, false, {}},
        {"the ninth photo", photo, photo, 8, false, false, QStringLiteral("你最多只能选择8张照片")},
    };
    // All cases are run even after a failure, each under its own trace.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Durations round to the nearest second before the 30-second default is applied: 30.4
        // becomes 30 and is allowed, 30.5 becomes 31 and is refused. A fifth argument raises the
        // limit, as the 59.4-second case under 60 shows.
        const auto verdict = Rules::check(c.candidate, c.last, c.selected, 8);
        EXPECT_EQ(verdict.allowed, c.allowed);
        EXPECT_EQ(verdict.replacesLast, c.replaces);
        EXPECT_EQ(verdict.tip, c.tip);
    }
    // The preview's own limit.
    EXPECT_TRUE(Rules::check(video(59.4), std::nullopt, 0, 8, 60).allowed);
}

// Checks the badge text and that a reused cell keeps none of its last model's marks.
TEST(KYPhotoPickerCollectionCellTest, DurationsAndReuse) {
    // Minutes unpadded, seconds two digits: 75 s is 1:15 and 600 s is 10:00.
    EXPECT_EQ(KYPhotoPickerCollectionCell::durationText(5), "0:05");
    EXPECT_EQ(KYPhotoPickerCollectionCell::durationText(75), "1:15");
    EXPECT_EQ(KYPhotoPickerCollectionCell::durationText(600), "10:00");

    // Built directly, outside any grid, with a frame of 114 points square.
    auto cell = platform::View::create<KYPhotoPickerCollectionCell>(QRectF(0, 0, 114, 114));
    // A model whose flags show the select button, the selected mask and the video badge; 75
    // seconds reads 1:15.
    cell->setModel({3, {}, true, true, true, 75});
    EXPECT_TRUE(cell->selectButton()->superview());
    EXPECT_FALSE(cell->maskView()->isHidden());
    EXPECT_TRUE(cell->infoView()->superview());
    EXPECT_EQ(cell->videoTimeLabel()->text(), "1:15");
    // Reused for an unselected photo: neither mark nor badge.
    cell->prepareForReuse();
    // After prepareForReuse a model without those flags removes the badge from the hierarchy,
    // clears the mark and hides the mask.
    cell->setModel({4, {}, true, false, false, 0});
    EXPECT_FALSE(cell->infoView()->superview());
    EXPECT_FALSE(cell->selectButton()->isSelected());
    EXPECT_TRUE(cell->maskView()->isHidden());
    // The camera tile: its icon only.
    auto tile = platform::View::create<KYPhotoPickerCollectionCell>(QRectF(0, 0, 114, 114));
    // Index -1 is the camera tile: only its icon shows, and neither the select button nor the mask
    // is in the hierarchy at all.
    tile->setModel({-1, platform::Image::named(QStringLiteral("icon_camera")), false, false, false, 0});
    EXPECT_FALSE(tile->selectButton()->superview());
    EXPECT_FALSE(tile->maskView()->superview());
}

// Pure helpers and defaults, checked without any window or library.
TEST(KYPhotoPickerSendingTest, SizesAndDefaults) {
    // Takes kilobytes: under 1024 it shows whole K, from 1024 it shows megabytes with two
    // decimals, so 1536 reads 1.50M.
    EXPECT_EQ(KYPhotoPicker::sizeText(1023), "1023K");
    EXPECT_EQ(KYPhotoPicker::sizeText(1024), "1.00M");
    EXPECT_EQ(KYPhotoPicker::sizeText(1536), "1.50M");
    // A file that cannot be found counts as 0 bytes.
    EXPECT_EQ(KYPhotoPicker::getFileSize(QStringLiteral("/nonexistent/file.mp4")), 0u);
    // A picker built without a delegate or a window still reports its defaults.
    auto picker = std::make_shared<KYPhotoPicker>();
    // Default crop of 375 by 375 points, single-image clipping, quality 0.8, width capped at 1242
    // and at most 8 photos.
    EXPECT_EQ(picker->clipSize(), QSizeF(375, 375));
    EXPECT_EQ(picker->pickerType(), KYPhotoPickerTypeSingleImageClip);
    EXPECT_EQ(picker->quality(), 0.8);
    EXPECT_EQ(picker->maxWidth(), 1242u);
    EXPECT_EQ(picker->maxMultiSelectPhotos(), 8u);
    // Quality is clamped: 3 comes back as 1.0.
    picker->setQuality(3);
    EXPECT_EQ(picker->quality(), 1.0);
    // Quality 1 keeps a narrow image as it is; any other re-encodes it.
    const platform::Image small(photo(QSize(300, 200), 1), 1);
    // At quality 1 an image no wider than maxWidth comes back equal to the source.
    EXPECT_EQ(picker->compressImageWithSourceImage(small, 1.0), small);
    // Any lower quality re-encodes it, so it no longer compares equal, while its size stays 300 by
    // 200.
    const platform::Image encoded = picker->compressImageWithSourceImage(small, 0.8);
    EXPECT_FALSE(encoded == small);
    EXPECT_EQ(encoded.size(), QSizeF(300, 200));
    // A 2484-wide image is scaled to maxWidth keeping its aspect: 100 * 1242 / 2484 = 50 pixels
    // high.
    EXPECT_EQ(picker->compressImageWithSourceImage(platform::Image(photo(QSize(2484, 100), 1), 1), 1.0).size(),
              QSizeF(1242, 50));
}

// Covers the album filter, the album list, then cropping a zoomed, dragged and filtered photo,
// with the cut compared to what the window showed under the frame.
TEST_F(KYPhotoPickerTest, ANewUserCropsAFilteredPhotoFromTheLibrary) {
    // Minutes fix the order: newest.jpg (9) comes first among the photos that are listed.
    addPhoto(QStringLiteral("older.png"), 1, QSize(1200, 900), 1);
    addPhoto(QStringLiteral("newest.jpg"), 2, QSize(1600, 1200), 9);
    addPhoto(QStringLiteral("Family/park.png"), 3, QSize(900, 1200), 5);
    addPhoto(QStringLiteral("Family/zoo.png"), 4, QSize(900, 900), 4);
    // Hidden and Recently Deleted folders hold newer files (minutes 6 and 7), yet neither they nor
    // their albums may show.
    addPhoto(QStringLiteral("Hidden/secret.png"), 5, QSize(400, 300), 6);
    addPhoto(QStringLiteral("Recently Deleted/gone.png"), 6, QSize(400, 300), 7);
    // A folder with no files: an album the picker must drop.
    QDir().mkpath(root + QStringLiteral("/Empty"));
    {
        // A ".jpg" that holds HTML: the library must not list it as a picture.
        QFile html(root + QStringLiteral("/page.jpg"));
        ASSERT_TRUE(html.open(QIODevice::WriteOnly));
        html.write("<html><body>not a picture</body></html>");
    }
    // Single-image clipping, so tapping a photo opens the editor instead of the preview.
    auto picker = open(KYPhotoPickerTypeSingleImageClip);
    ASSERT_TRUE(picker->isViewLoaded());

    // Camera roll first; hidden, deleted and empty albums never shown.
    ASSERT_GE(picker->albums().size(), 2u);
    // The camera roll comes first and counts only the four photos outside the hidden and deleted
    // folders.
    EXPECT_EQ(picker->albums()[0].collection.subtype, platform::PhotoCollectionSubtype::SmartAlbumUserLibrary);
    // older, newest and the two in Family: the camera roll takes subfolders too.
    EXPECT_EQ(picker->albums()[0].count, 4u);
    for (const auto& album : picker->albums()) {
        EXPECT_NE(album.collection.subtype, platform::PhotoCollectionSubtype::SmartAlbumAllHidden);
        EXPECT_NE(album.collection.subtype, platform::PhotoCollectionSubtype::SmartAlbumRecentlyDeleted);
        EXPECT_NE(album.title, QStringLiteral("Empty"));
        EXPECT_GT(album.count, 0u);
    }
    // Asset 0 is the newest listed photo.
    ASSERT_EQ(picker->assets().size(), 4u); // the HTML ".jpg" is no picture
    EXPECT_TRUE(picker->assets()[0].filePath.endsWith(QStringLiteral("newest.jpg")));

    // The album list opens from the title.
    driver.tap(*picker->titleButton());
    // Half a second lets the list's appearance finish.
    workFor(0.5);
    EXPECT_TRUE(picker->isAlbumListOpen());
    EXPECT_EQ(picker->tableView()->frame().y(), 0);
    driver.snapshotPng(QStringLiteral("picker-grid-albums.png"));
    // A second tap on the title closes the list; closed means the table view is out of the
    // hierarchy, not merely hidden.
    driver.tap(*picker->titleButton());
    workFor(0.5);
    // Checked after the close finishes.
    EXPECT_FALSE(picker->tableView()->superview());

    // The newest photo opens the editor.
    auto first = gridCellAt(*picker, 1);
    // Item 1 is asset 0, the 1600 by 1200 photo.
    ASSERT_TRUE(first);
    driver.tap(*first);
    workFor();
    // The editor is pushed on the picker's own navigation stack.
    auto editor = std::dynamic_pointer_cast<KYPhotoPickerImageHandlerController>(
        picker->navigationController()->topViewController());
    ASSERT_TRUE(editor);
    workFor();
    // The editor's image is read only once its lazy load type reaches 2.
    ASSERT_EQ(editor->lazyLoadType(), 2);
    // 1600 by 1200 scaled to maxWidth: 1242 wide and 1200 * 1242 / 1600 = 931.5, which truncates
    // to 931 high.
    EXPECT_NEAR(editor->image().size().width(), 1242, 1);
    EXPECT_EQ(editor->image().size().height(), 931);

    // A pinch to twice the size, then a drag.
    auto& scroll = *editor->scrollView();
    // The pinch and drag are centred on the scroll view as it sits in the window.
    const QPointF middle = driver.centerOf(scroll);
    // Fingers spread from 80 to 160 points should double the zoom.
    driver.pinch(middle, 80, 160);
    workFor(0.5);
    EXPECT_NEAR(scroll.zoomScale(), 2.0, 0.05);
    // Offset kept after the zoom so the drag's effect can be measured by itself.
    const QPointF before = scroll.contentOffset();
    // The finger moves right and down, so the content follows it and the x offset falls.
    driver.drag(middle, middle + QPointF(60, 40));
    workFor(2);
    // Two seconds earlier let any deceleration end before the offset is read.
    EXPECT_LT(scroll.contentOffset().x(), before.x());

    // "午茶", then "下一步".
    auto teaTime = driver.findByText<platform::Label>(QStringLiteral("午茶"));
    // The filter label is found anywhere in the window by its text.
    ASSERT_TRUE(teaTime);
    driver.tap(*teaTime);
    workFor(0.5);
    driver.snapshotPng(QStringLiteral("picker-editor.png"));
    // Captured before next is tapped, so it shows exactly what was under the frame.
    const QImage shown = driver.window().renderImage();
    // Points to pixels: the window's scale maps the frame into the render's pixels.
    const double scale = driver.window().scale();
    // The scroll view's bounds in window coordinates; the crop frame is taken to be the scroll
    // view's own area.
    const QRectF frame = scroll.convertRectTo(scroll.bounds(), nullptr);
    // The frame's 375 points of the photo as it is shown, in its pixels.
    const double cutSide = 375 * editor->image().size().width() / editor->selectImageView()->frame().width();
    // After this tap the clip must reach the Recorder and the picker must be gone.
    driver.tap(*editor->nextButton());
    workFor(1);

    // Exactly one clip, sent only after the picker left the presenter.
    ASSERT_EQ(recorder->clipped.size(), 1u);
    EXPECT_TRUE(recorder->pickerWasGone);
    EXPECT_FALSE(presenter->presentedViewController());
    // What was under the frame, to within the window's smoothing.
    const QImage cut = recorder->clipped[0].bitmap().convertToFormat(QImage::Format_RGB32);
    // The cut is square and as many pixels wide as the frame covers. Example: a 1242-pixel image
    // shown 750 points wide gives 375 * 1242 / 750 = 621.
    EXPECT_NEAR(cut.width(), cutSide, 2);
    EXPECT_NEAR(cut.height(), cutSide, 2);
    // Both sides are shrunk to 32 by 32 with smoothing, so a pixel or two of misalignment and the
    // window's smoothing wash out.
    const QImage expected = shown.copy(QRectF(frame.topLeft() * scale, frame.size() * scale).toRect())
                                .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    const QImage got = cut.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The largest difference over every channel of every pixel.
    int worst = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb a = expected.pixel(x, y);
            const QRgb b = got.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    // 24 per channel allows the filter's rendering and the scaling but not a shifted or wrong
    // region.
    EXPECT_LE(worst, 24);
}

// Scrolling away and straight back hands a top cell to another asset while that asset's thumbnail
// is still being read. When it finally arrives it must be dropped, not shown.
TEST_F(KYPhotoPickerTest, AReusedGridCellNeverTakesAnotherAssetsLateThumbnail) {
    // Forty photos, far more than one screen, so the end of the grid needs recycled cells.
    addColouredPhotos(40);
    auto picker = open(KYPhotoPickerTypeMultiplePhotos);
    ASSERT_EQ(picker->assets().size(), 40u);
    auto grid = picker->collectionView();
    // Starts only once every visible cell shows a picture, so the top's thumbnails are at hand.
    ASSERT_TRUE(workUntil([&] {
        const auto cells = assetCells(*grid);
        return std::all_of(cells.begin(), cells.end(),
                           [](const auto& cell) { return !cell->photoImageView()->image().isNull(); });
    }));
    // To the end and straight back, the main queue not running: the top's
    // thumbnails are at hand, the end's arrive only afterwards, once the
    // cells that asked for them show the top again.
    grid->setContentOffset(QPointF(0, grid->contentSize().height() - grid->bounds().height()));
    // Lays out at the end without advancing time or draining, so the end's thumbnails are
    // requested but none can arrive.
    driver.window().layoutIfNeededNow();
    // Item 1 has no cell: the top's cells really were recycled for the end.
    ASSERT_FALSE(gridCellAt(*picker, 1));
    // Straight back with no clock in between; the recycled cells now show the top again.
    grid->setContentOffset(QPointF(0, 0));
    driver.window().layoutIfNeededNow();
    // Now the end's late thumbnails are handed back; a cell that took one would fail below.
    workFor();

    // Each visible cell, camera tile excluded, must show its own colour.
    const auto cells = assetCells(*grid);
    for (const auto& cell : cells) {
        EXPECT_TRUE(showsItsOwnColour(*picker, *cell));
    }
    // At least twelve cells, so the check covers many recycled cells, not just one.
    EXPECT_GE(cells.size(), 12u);
}

// The grid reads its thumbnails ahead of its movement, down and then up: a
// row that comes in at a finger's pace shows its pictures in the frame it
// comes in, the background having had the time between rows it has on a
// phone.
TEST_F(KYPhotoPickerTest, ThumbnailsReadAheadShowInTheFrameTheirRowScrollsIn) {
    // Ninety photos give a grid many screens long.
    addColouredPhotos(90);
    auto picker = open(KYPhotoPickerTypeMultiplePhotos);
    ASSERT_EQ(picker->assets().size(), 90u);
    // Waits until the library has made its thumbnails, so the time is spent reading them, not
    // making them.
    library->waitForThumbnails();
    auto grid = picker->collectionView();
    // One row pitch: item 3 begins the second row, so the difference between its top and item 0's
    // is the distance from one row to the next.
    const double row = grid->frameForItemAtIndexPath(platform::IndexPath{0, 3}).top()
                       - grid->frameForItemAtIndexPath(platform::IndexPath{0, 0}).top();
    // The largest content offset, where the grid's bottom meets its bounds.
    const double end = grid->contentSize().height() - grid->bounds().height();
    // More than four screens of scrolling, so reading ahead, not the first screen's load, is being
    // tested.
    ASSERT_GT(end, 4 * grid->bounds().height());
    // The background's work done and handed back; then the grid moves and
    // lays out, the main queue not running: nothing sent back now could
    // reach the cells.
    auto moveTo = [&](double offset) {
        // Background results are drained first, which stands for the time a phone has between
        // rows.
        platform::Scheduler::main().waitForBackground();
        grid->setContentOffset(QPointF(0, offset));
        driver.window().layoutIfNeededNow();
        // Every visible cell must already show its own colour at this offset, in this frame.
        for (const auto& cell : assetCells(*grid)) {
            EXPECT_TRUE(showsItsOwnColour(*picker, *cell)) << "at " << offset << " (not waiting for a later frame)";
        }
    };
    // One row at a time, clamped so the last step lands on end exactly. Example: with row 120 and
    // end 1000 the steps are 120, 240, … 960, then 1080 clamped to 1000, and 1200 stops the loop.
    for (double offset = row; offset < end + row; offset += row) {
        // Offsets beyond end are clamped; the loop bound lets exactly one clamped step land on
        // end.
        moveTo(std::min(offset, end));
    }
    // Proves the grid reached the end: the top's first cell was recycled.
    ASSERT_FALSE(gridCellAt(*picker, 1));
    // At the end, the memory given back, then up again: a first small step
    // up turns the reading ahead round.
    picker->didReceiveMemoryWarning();
    // Laid out without checking; it only turns the direction of the scroll before the real steps.
    grid->setContentOffset(QPointF(0, end - 1));
    // Lays out the one-point step so the grid has moved up before the loop begins.
    driver.window().layoutIfNeededNow();
    // Back up a row at a time, clamped at 0 for the last step, checking every frame again.
    for (double offset = end - 1 - row; offset > -row; offset -= row) {
        moveTo(std::max(offset, 0.0));
    }
    // The top's first cell is on screen once more.
    EXPECT_TRUE(gridCellAt(*picker, 1));
}

// The album's top stays in memory however far the grid went, the rest
// being let go as it scrolls away: a jump back to the top shows its
// pictures in the frame it lands, with no reading to wait for.
TEST_F(KYPhotoPickerTest, AJumpBackToTheTopShowsItsPicturesInTheFrameItLands) {
    // Ninety photos, so the scroll passes far more thumbnails than the budget holds.
    addColouredPhotos(90);
    auto picker = open(KYPhotoPickerTypeMultiplePhotos);
    ASSERT_EQ(picker->assets().size(), 90u);
    // Thumbnails made on disk first, so the scroll reads them and does not wait for them to be
    // made.
    library->waitForThumbnails();
    auto grid = picker->collectionView();
    // Every visible cell shows its own colour before the budget is cut.
    ASSERT_TRUE(workUntil([&] {
        const auto cells = assetCells(*grid);
        return std::all_of(cells.begin(), cells.end(),
                           [&](const auto& cell) { return bool(showsItsOwnColour(*picker, *cell)); });
    }));
    // Room for about two rows below the top.
    const auto first = assetCells(*grid);
    // Guards the front() that follows.
    ASSERT_FALSE(first.empty());
    // The budget is six thumbnails' bytes, sized from one real bitmap, which is about two rows of
    // three.
    picker->setThumbnailMemoryBytesForTesting(first.front()->photoImageView()->image().bitmap().sizeInBytes() * 6);
    // Row pitch as in the read-ahead test: from item 0's top to item 3's.
    const double row = grid->frameForItemAtIndexPath(platform::IndexPath{0, 3}).top()
                       - grid->frameForItemAtIndexPath(platform::IndexPath{0, 0}).top();
    const double end = grid->contentSize().height() - grid->bounds().height();
    ASSERT_GT(end, 4 * grid->bounds().height());
    // Steps a row at a time to end, clamped as in the read-ahead test.
    for (double offset = row; offset < end + row; offset += row) {
        grid->setContentOffset(QPointF(0, std::min(offset, end)));
        // Zero seconds: results handed back and laid out with no time passing, so rows fill and
        // are let go step by step.
        workFor(0);
    }
    // The grid reached the end: item 1 has no cell.
    ASSERT_FALSE(gridCellAt(*picker, 1));

    // The main queue not running: only what is in memory can show.
    platform::Scheduler::main().waitForBackground();
    // Jumps to the top in one step with no clock, so only thumbnails still in memory can show.
    grid->setContentOffset(QPointF(0, 0));
    driver.window().layoutIfNeededNow();
    // Visible cells after the jump, camera tile excluded.
    const auto top = assetCells(*grid);
    // At least twelve cells, so the whole first screen is covered, not just the rows the budget
    // could hold.
    EXPECT_GE(top.size(), 12u);
    for (const auto& cell : top) {
        EXPECT_TRUE(showsItsOwnColour(*picker, *cell));
    }
}

// A grid never shown before, dragged by a finger after a jump to its end:
// the interface thread opens no picture file and decodes none, whether the
// library had made the thumbnails ahead on disk or not. Rows come in with
// their empty squares and get their pictures in a later frame.
TEST_F(KYPhotoPickerTest, ScrollingReadsNoPictureFileOnTheInterfaceThreadAndRowsFillInLater) {
    // The same ninety photos serve both passes.
    addColouredPhotos(90);
    // Two passes: one after the library made its thumbnails on disk, one with none made yet.
    for (const bool madeAhead : {true, false}) {
        SCOPED_TRACE(madeAhead ? "thumbnails made ahead on disk" : "no thumbnail made yet");
        // A fresh thumbnails folder for each pass, set before open() builds the library over it.
        thumbnails = testing_support::makeTestFolder(madeAhead ? QStringLiteral("made") : QStringLiteral("none"));
        auto picker = open(KYPhotoPickerTypeMultiplePhotos);
        ASSERT_EQ(picker->assets().size(), 90u);
        // Only the first pass waits for thumbnails to be made on disk.
        if (madeAhead) {
            library->waitForThumbnails();
        }
        auto grid = picker->collectionView();
        // The count starts after open(), so only the scrolling is measured.
        const quint64 before = platform::photo_files::interfaceThreadFileAccesses();

        // Straight to the end of a grid never shown there before.
        grid->setContentOffset(QPointF(0, grid->contentSize().height() - grid->bounds().height()));
        driver.window().layoutIfNeededNow();
        // At least twelve cells came in with the jump.
        const auto jumpedTo = assetCells(*grid);
        ASSERT_GE(jumpedTo.size(), 12u);
        for (const auto& cell : jumpedTo) {
            // Right after the layout every cell is empty: nothing was read in that frame.
            EXPECT_TRUE(cell->photoImageView()->image().isNull()) << "item " << cell->model().index << " was read now";
        }
        // Later frames fill them, read off the interface thread.
        ASSERT_TRUE(workUntil([&] {
            const auto cells = assetCells(*grid);
            return std::all_of(cells.begin(), cells.end(),
                               [&](const auto& cell) { return bool(showsItsOwnColour(*picker, *cell)); });
        }));

        // Back up by flings, each running on by itself.
        const QPointF middle = driver.centerOf(*grid);
        // Three drags from 200 points above the centre to 200 below move the content up, each left
        // to run on by itself.
        for (int fling = 0; fling < 3; ++fling) {
            // The finger moves down 400 points, which scrolls the grid back up.
            driver.drag(middle - QPointF(0, 200), middle + QPointF(0, 200));
            // advance, not workFor: the fling's momentum runs for half a second without draining
            // background work.
            driver.advance(0.5);
        }
        // More than one screen up from the end: the flings moved the grid.
        EXPECT_LT(grid->contentOffset().y(), grid->contentSize().height() - 2 * grid->bounds().height());
        // No file was opened or decoded on the interface thread from the jump through the flings.
        EXPECT_EQ(platform::photo_files::interfaceThreadFileAccesses() - before, 0u);
        ASSERT_TRUE(workUntil([&] {
            const auto cells = assetCells(*grid);
            return std::all_of(cells.begin(), cells.end(),
                               [&](const auto& cell) { return bool(showsItsOwnColour(*picker, *cell)); });
        }));
        // Dismissed so the next pass opens a new picker over a new library.
        presenter->dismissViewController(false);
        workFor();
    }
}

// The picker asks for the library as it loads, while it is still on its way
// in: the question shows over it once it is in place, and the answer
// decides whether the grid fills.
TEST_F(KYPhotoPickerTest, AFirstOpenAsksOverThePickerAndTheAnswerDecidesTheGrid) {
    // One photo, so an approval should list exactly one asset.
    addPhoto(QStringLiteral("only.png"), 1, QSize(400, 300), 1);
    // The answer's button title, the status it must leave and how many assets the grid should then
    // list.
    struct Case {
        const char* answer;
        platform::AuthorizationStatus status;
        size_t assets;
    };
    // The denial comes first; each case sets the status back to NotDetermined before opening.
    for (const Case& c : {Case{"不允许", platform::AuthorizationStatus::Denied, 0},
                          Case{"好", platform::AuthorizationStatus::Authorized, 1}}) {
        SCOPED_TRACE(c.answer);
        // With the status undetermined, open() stops waiting at once, since the question is
        // pending.
        platform::PrivacyAccess::setStatus(platform::PrivacyResource::PhotoLibrary,
                                           platform::AuthorizationStatus::NotDetermined);
        // The question has to show over this picker once it is in place.
        auto picker = open(KYPhotoPickerTypeSingleImageClip);
        // Any button in the window with the answer's title; the question is not a
        // KYAlertController, so alertOverPicker cannot find it.
        const auto answer = std::dynamic_pointer_cast<platform::Button>(driver.find([&](const platform::View& v) {
            const auto* button = dynamic_cast<const platform::Button*>(&v);
            return button && button->currentTitle() == QString::fromUtf8(c.answer);
        }));
        ASSERT_TRUE(answer) << "no question over the picker";
        // Nothing is read before the question is answered.
        EXPECT_TRUE(picker->assets().empty()) << "nothing read before the answer";
        driver.tap(*answer);
        workFor();
        // Only an approval has assets to wait for.
        if (c.assets > 0) {
            EXPECT_TRUE(workUntil([&] { return picker->assets().size() == c.assets; }));
        }
        EXPECT_EQ(platform::PrivacyAccess::status(platform::PrivacyResource::PhotoLibrary), c.status);
        EXPECT_EQ(picker->assets().size(), c.assets);
        // Either answer leaves the picker up.
        EXPECT_EQ(presenter->presentedViewController(), picker->navigationController()) << "the picker stays";
        // Dismissed so the next case opens a fresh picker.
        presenter->dismissViewController(false);
        workFor();
    }
}

// The picker's way out is its cancel button: the desktop's ways back do
// what a tap on it does.
TEST_F(KYPhotoPickerTest, EveryWayBackCancelsThePickerAsItsCancelButtonDoes) {
    // One photo, so the picker has a grid behind it.
    addPhoto(QStringLiteral("only.png"), 1, QSize(400, 300), 1);
    // A host over the driver's window, through which each way back is applied.
    platform::WindowHost host(driver.sharedWindow());
    // A new picker for each way back, since the last one was dismissed.
    for (const testing_support::WayBack& way : testing_support::kWaysBack) {
        SCOPED_TRACE(way.name);
        auto picker = open(KYPhotoPickerTypeMultiplePhotos);
        ASSERT_EQ(presenter->presentedViewController(), picker->navigationController());
        // The way back acts on the window host, not on the picker.
        way.use(host);
        workFor();
        // The picker is no longer presented.
        EXPECT_FALSE(presenter->presentedViewController());
    }
}

// Covers the mixing rule, the limit of eight and the one-tip-at-a-time rule, then clears the
// selection by switching albums.
TEST_F(KYPhotoPickerTest, SelectionFollowsTheRulesWithOneTipAtATime) {
    // Ten photos at minutes 0 to 9.
    for (int i = 0; i < 10; ++i) {
        addPhoto(QStringLiteral("p%1.png").arg(i), i, QSize(200, 150), i);
    }
    // A photo in Family, newer than the ten; the camera roll lists it too.
    addPhoto(QStringLiteral("Family/f.png"), 11, QSize(200, 150), 20);
    // A two-second clip at minute 30, the newest asset, so it is asset 0 at item 1.
    addFile(QStringLiteral("short.mp4"), testClip(QStringLiteral("short.mp4"), 2, QStringLiteral("64x48")), 30);
    auto picker = open(KYPhotoPickerTypePhotosOrVideo);
    // Ten root photos, the Family photo and the video.
    ASSERT_EQ(picker->assets().size(), 12u); // the video is newest
    ASSERT_EQ(picker->assets()[0].mediaType, platform::PhotoMediaType::Video);

    // Taps the cell's select button, not the cell, so marking happens without opening the preview.
    auto select = [&](int item) {
        auto cell = gridCellAt(*picker, item);
        EXPECT_TRUE(cell);
        if (cell) {
            driver.tap(*cell->selectButton());
        }
        workFor(0.5);
    };
    // The video, then a photo beside it.
    select(1);
    // The selection holds asset indices, so item 1 is 0.
    EXPECT_EQ(picker->selectedIndexArray(), std::vector<qint64>{0});
    // A photo beside the video is refused with the mixing tip, and the video stays selected.
    select(2);
    ASSERT_TRUE(alertOverPicker());
    // The refused asset is not added.
    EXPECT_EQ(alertOverPicker()->message(), QStringLiteral("照片和视频不能同时选择"));
    EXPECT_EQ(picker->selectedIndexArray(), std::vector<qint64>{0});
    // The tip is answered with the alert's default button.
    answerPickerAlert(KYAlertController::kDefaultButtonTitle);
    // Tapping the same select button again unmarks the video.
    select(1); // off again
    // With nothing selected the send item is disabled.
    EXPECT_TRUE(picker->selectedIndexArray().empty());
    // Send stays off with nothing chosen.
    EXPECT_FALSE(picker->sendItem()->isEnabled());

    // Eight photos, and a ninth refused with its tip.
    for (int item = 2; item <= 9; ++item) {
        // Items 2 to 9 are assets 1 to 8, eight photos.
        select(item);
    }
    // Eight selected, as the send label shows.
    EXPECT_EQ(picker->selectedIndexArray().size(), 8u);
    // The send label counts the selected photos.
    EXPECT_EQ(picker->sendLabel()->text(), "8");
    driver.snapshotPng(QStringLiteral("picker-grid-selected.png"));
    // Item 10 (asset 9) is refused with the limit tip.
    select(10);
    ASSERT_TRUE(alertOverPicker());
    EXPECT_EQ(alertOverPicker()->message(), QStringLiteral("你最多只能选择8张照片"));
    EXPECT_EQ(picker->selectedIndexArray().size(), 8u);
    // A second refusal while the tip is up shows no second tip.
    auto tip = alertOverPicker();
    // A second refusal, made directly while the tip is still up.
    picker->KYPhotoPickerCollectionCellCouldNotSelectItemAtIndex(*gridCellAt(*picker, 10), 9);
    workFor(0.5);
    // The same tip stays up, and nothing is presented over it.
    EXPECT_EQ(alertOverPicker(), tip);
    // No second tip stacked on the first.
    EXPECT_FALSE(alertOverPicker()->presentedViewController());
    answerPickerAlert(KYAlertController::kDefaultButtonTitle);

    // Another album empties the selection.
    picker->selectAlbumRow(1);
    // Selecting album row 1 changes the grid's album.
    workFor(0.5);
    // The new album starts with nothing selected, the send item off and its count hidden.
    EXPECT_TRUE(picker->selectedIndexArray().empty());
    EXPECT_FALSE(picker->sendItem()->isEnabled());
    EXPECT_TRUE(picker->sendLabel()->isHidden());
}

// Covers the preview's checkbox and swipe, and checks that send delivers the marked photo even
// though the page on screen is unmarked.
TEST_F(KYPhotoPickerTest, ThePreviewMarksAndSendsTheAssetOnScreen) {
    for (int i = 0; i < 6; ++i) {
        addPhoto(QStringLiteral("p%1.png").arg(i), i, QSize(1200, 900), i);
    }
    // Multiple-photo mode, so tapping a cell opens the preview.
    auto picker = open(KYPhotoPickerTypeMultiplePhotos);
    // Item 3 is asset 2.
    auto cell = gridCellAt(*picker, 3);
    ASSERT_TRUE(cell);
    // Tapping the cell itself opens the preview.
    driver.tap(*cell);
    workFor();
    auto preview =
        std::dynamic_pointer_cast<KYPhotoPickerPreviewController>(picker->navigationController()->topViewController());
    ASSERT_TRUE(preview);
    // The preview starts on the tapped asset.
    EXPECT_EQ(preview->currentIndex(), 2u);
    EXPECT_FALSE(preview->checkbox()->isSelected());
    // The preview's collection view uses asset indices, unlike the grid with its camera tile.
    auto page = std::dynamic_pointer_cast<KYPhotoPickerPreviewCell>(
        preview->collectionView()->cellForItemAtIndexPath(platform::IndexPath{0, 2}));
    ASSERT_TRUE(page);
    // Waits until the page has replaced its placeholder with the full image.
    EXPECT_TRUE(workUntil([&] { return page->showsFullImage(); }));
    // The full image is shown at its own size, 1200 by 900.
    EXPECT_EQ(page->imageView()->image().size(), QSizeF(1200, 900));
    driver.snapshotPng(QStringLiteral("picker-preview.png"));

    // The checkbox marks it in the grid too.
    driver.tap(*preview->checkbox());
    // Half a second for the mark to reach the grid.
    workFor(0.5);
    // Asset 2 is now marked in the grid.
    EXPECT_EQ(picker->selectedIndexArray(), std::vector<qint64>{2});
    // A swipe to the next page, then send with that one unmarked: the
    // selection is sent.
    const QPointF middle = driver.centerOf(*preview->collectionView());
    // A right-to-left drag of 240 points goes to the next page.
    driver.drag(middle + QPointF(120, 0), middle - QPointF(120, 0));
    workFor(2);
    // The next asset, 3, is unmarked.
    EXPECT_EQ(preview->currentIndex(), 3u);
    EXPECT_FALSE(preview->checkbox()->isSelected());
    // Send with the page on screen unmarked.
    driver.tap(*preview->sendButton());
    // Images are prepared off the main thread, so the test waits for the delegate.
    ASSERT_TRUE(workUntil([&] { return !recorder->imageLists.empty(); }));
    ASSERT_EQ(recorder->imageLists.size(), 1u);
    ASSERT_EQ(recorder->imageLists[0].size(), 1u);
    // One image, the marked one, at full size.
    EXPECT_EQ(recorder->imageLists[0][0].size(), QSizeF(1200, 900));
    // The picker is dismissed after the send.
    EXPECT_FALSE(presenter->presentedViewController());
}

// A full-HD video is sent only after the size question; cancelling it must leave the picker
// usable.
TEST_F(KYPhotoPickerTest, AVideoIsExportedAfterTheSizeQuestion) {
    // Ten seconds at 1920 by 1080.
    const QString source = testClip(QStringLiteral("hd10.mp4"), 10, QStringLiteral("1920x1080"));
    addFile(QStringLiteral("Clips/hd10.mp4"), source, 1);
    auto picker = open(KYPhotoPickerTypePhotosOrVideo);
    ASSERT_EQ(picker->assets().size(), 1u);
    // Root files before sending, to show the export adds none.
    const auto filesBefore = QDir(root).entryList(QDir::Files);

    // Item 1 is the one video.
    auto cell = gridCellAt(*picker, 1);
    ASSERT_TRUE(cell);
    // The select button marks the video.
    driver.tap(*cell->selectButton());
    workFor(0.5);
    // "取消" unlocks and sends nothing; the selection stays.
    driver.tap(*picker->sendButton());
    // The picker locks as soon as send is tapped.
    EXPECT_TRUE(picker->isLocked());
    // The question comes once the export is ready, so the wait runs on real time.
    ASSERT_TRUE(testing_support::waitUntil([&] { return alertOverPicker() != nullptr; }));
    workFor(0.5);
    EXPECT_TRUE(alertOverPicker()->message().startsWith(QStringLiteral("视频压缩后文件大小为")));
    // Cancelling unlocks, sends nothing and keeps the video selected.
    answerPickerAlert(KYPhotoPicker::kCancelTitle);
    EXPECT_FALSE(picker->isLocked());
    EXPECT_TRUE(recorder->videos.empty());
    // Selection is still asset 0.
    EXPECT_EQ(picker->selectedIndexArray(), std::vector<qint64>{0});

    // Second attempt, answered with send.
    driver.tap(*picker->sendButton());
    ASSERT_TRUE(testing_support::waitUntil([&] { return alertOverPicker() != nullptr; }));
    workFor(0.5);
    // The send answer delivers the video to the delegate.
    answerPickerAlert(KYPhotoPicker::kSendTitle);
    ASSERT_TRUE(workUntil([&] { return !recorder->videos.empty(); }));
    ASSERT_EQ(recorder->videos.size(), 1u);
    const auto& video = recorder->videos[0];
    // Ten seconds, as made.
    EXPECT_EQ(video.duration, 10u);
    // 1242 x 698 pixels, aspect fit.
    EXPECT_NEAR(double(video.width), 1242, 1);
    // 1920 by 1080 fitted to 1242 wide: 1080 * 1242 / 1920 = 698.6, within a pixel of 698.
    EXPECT_NEAR(double(video.height), 698, 1);
    // The reported size is the exported file's size in bytes.
    EXPECT_EQ(video.size, KYPhotoPicker::getFileSize(video.path));
    // The exported file is probed to check its streams.
    const QJsonObject probe = ffprobe(video.path);
    bool h264 = false;
    bool aac = false;
    // Every stream in the export is looked at.
    for (const auto& stream : probe.value("streams").toArray()) {
        const QJsonObject s = stream.toObject();
        if (s.value("codec_name").toString() == "h264") {
            h264 = true;
            // The encoded picture is 640 by 360.
            EXPECT_EQ(s.value("width").toInt(), 640);
            EXPECT_EQ(s.value("height").toInt(), 360);
        }
        // AAC audio must also be present.
        aac = aac || s.value("codec_name").toString() == "aac";
    }
    EXPECT_TRUE(h264);
    EXPECT_TRUE(aac);
    // A library video is not copied into the library again.
    EXPECT_EQ(QDir(root).entryList(QDir::Files), filesBefore);
}

TEST_F(KYPhotoPickerTest, ACameraRecordingLandsInTheCameraRollOnce) {
    // Recorded holding the phone upright: stored sideways, turned on show.
    const QString recording = clip(QStringLiteral("recording.mp4"),
                                   {"-i", testClip(QStringLiteral("plain320.mp4"), 2, QStringLiteral("320x240")), "-c",
                                    "copy", "-metadata:s:v:0", "rotate=90"});
    // A photo and a clip at the root's subfolder, so the camera roll is not empty.
    addPhoto(QStringLiteral("p.png"), 1, QSize(200, 150), 1);
    // This clip is in a subfolder, so the root's .mp4 count below does not see it.
    addFile(QStringLiteral("Clips/short.mp4"), testClip(QStringLiteral("short.mp4"), 2, QStringLiteral("64x48")), 2);
    // Points the camera's capture setting at the rotated recording, so recording from the camera
    // tile yields that file.
    platform::Settings::shared().set(QString::fromLatin1(platform::Camera::kCaptureFileSetting),
                                     platform::Json(recording));
    // Photos-or-video mode, which offers the Videos album.
    auto picker = open(KYPhotoPickerTypePhotosOrVideo);
    // In the Videos album the camera records.
    int videos = -1;
    // Finds the Videos album's row by its subtype.
    for (size_t row = 0; row < picker->albums().size(); ++row) {
        if (picker->albums()[row].collection.subtype == platform::PhotoCollectionSubtype::SmartAlbumVideos) {
            videos = int(row);
        }
    }
    ASSERT_GE(videos, 0);
    // Switches the grid to the Videos album.
    picker->selectAlbumRow(videos);
    workFor(0.5);
    // In the Videos album, item 0 shows the video camera icon.
    EXPECT_EQ(gridCellAt(*picker, 0)->model().image, platform::Image::named(QStringLiteral("icon_video")));
    // Tapping it records, and the size question follows.
    driver.tap(*gridCellAt(*picker, 0));
    ASSERT_TRUE(testing_support::waitUntil([&] { return alertOverPicker() != nullptr; }));
    workFor(0.5);
    answerPickerAlert(KYPhotoPicker::kSendTitle);
    // Clears the capture setting so later opens do not reuse the recording.
    platform::Settings::shared().set(QString::fromLatin1(platform::Camera::kCaptureFileSetting), platform::Json());
    ASSERT_TRUE(workUntil([&] { return !recorder->videos.empty(); }));
    ASSERT_EQ(recorder->videos.size(), 1u);
    const auto& video = recorder->videos[0];
    // The cover stands upright.
    EXPECT_EQ(video.width, 240u);
    // Stored 320 by 240 with a 90-degree turn, reported upright as 240 by 320.
    EXPECT_EQ(video.height, 320u);
    EXPECT_EQ(video.duration, 2u);
    // Counts .mp4 files directly in the root.
    int copies = 0;
    // Only the root's own files; subfolders are not listed.
    for (const QString& name : QDir(root).entryList(QDir::Files)) {
        copies += name.endsWith(QStringLiteral(".mp4")) ? 1 : 0;
    }
    // The recording landed in the camera roll once.
    EXPECT_EQ(copies, 1);
}

// A broken source and an unwritable output both end the send with the selection kept.
TEST_F(KYPhotoPickerTest, AVideoThatCannotBeConvertedKeepsTheSelection) {
    // The corrupt case breaks the source; the other makes the output path a plain file.
    const struct {
        const char* name;
        bool corrupt;
    } cases[] = {{"a corrupt video", true}, {"an unwritable output folder", false}};
    // Each case starts from an empty root.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The root is wiped and made again.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        // The corrupt case writes a damaged copy of a good clip.
        if (c.corrupt) {
            const QString good = testClip(QStringLiteral("good.mp4"), 2, QStringLiteral("64x48"));
            QFile in(good);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            QByteArray bytes = in.readAll();
            // The header stays, the media data becomes noise.
            for (qsizetype i = bytes.size() / 3; i < bytes.size(); i += 7) {
                // Every seventh byte from a third of the way in is flipped by XOR.
                bytes[i] = char(bytes[i] ^ 0x5A);
            }
            // Written straight into the root, with no stamp.
            QFile out(root + QStringLiteral("/broken.mp4"));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        } else {
            addFile(QStringLiteral("fine.mp4"), testClip(QStringLiteral("good.mp4"), 2, QStringLiteral("64x48")), 1);
        }
        // A folder nobody can write into, even the superuser the tests
        // may run as: its path is a plain file's.
        const QString parent = testing_support::makeTestFolder(QStringLiteral("out-%1").arg(c.corrupt));
        // The corrupt case exports into a real folder.
        QString output = parent;
        // The other case points the output at a plain file, so nothing can be written under it.
        if (!c.corrupt) {
            output = parent + QStringLiteral("/not-a-folder");
            QFile blocker(output);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        // Opened after the files are in place.
        auto picker = open(KYPhotoPickerTypePhotosOrVideo);
        // The output folder is set before send.
        picker->setVideoOutputFolder(output);
        // A corrupt file the library leaves out has nothing to send.
        if (picker->assets().empty()) {
            // A video so broken that the library does not list it is no
            // failure to send.
            ASSERT_TRUE(c.corrupt);
            continue;
        }
        // Item 1 is the only asset.
        driver.tap(*gridCellAt(*picker, 1)->selectButton());
        workFor(0.5);
        driver.tap(*picker->sendButton());
        // Waits on real time until the failed export unlocks the picker.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !picker->isLocked(); }));
        workFor(0.5);
        // The video failure label is shown.
        EXPECT_TRUE(driver.findByText<platform::Label>(KYPhotoPicker::kVideoFailed));
        EXPECT_EQ(picker->selectedIndexArray(), std::vector<qint64>{0});
        EXPECT_TRUE(picker->sendItem()->isEnabled());
        EXPECT_TRUE(recorder->videos.empty());
        // Nothing half-written is left.
        EXPECT_EQ(QDir(parent).entryList(QDir::Files), c.corrupt ? QStringList() : QStringList{"not-a-folder"});
        // Closes the picker before the next case.
        picker->cancelClick();
        workFor(1);
    }
}

// A 31-second video sent from the preview is refused with the duration tip, and the preview stays
// usable.
TEST_F(KYPhotoPickerTest, SendingATooLongVideoFromThePreviewShowsTheDurationTip) {
    // The scripted engine records what a video page asks of it.
    auto& engine = media.engine;
    // 31 seconds rounds above the 30-second limit.
    addFile(QStringLiteral("long.mp4"), testClip(QStringLiteral("long31.mp4"), 31, QStringLiteral("64x48")), 1);
    auto picker = open(KYPhotoPickerTypePhotosOrVideo);
    ASSERT_EQ(picker->assets().size(), 1u);
    // The badge reads 0:31.
    EXPECT_EQ(gridCellAt(*picker, 1)->videoTimeLabel()->text(), "0:31");
    // Tapping the cell opens the preview.
    driver.tap(*gridCellAt(*picker, 1));
    workFor();
    auto preview =
        std::dynamic_pointer_cast<KYPhotoPickerPreviewController>(picker->navigationController()->topViewController());
    ASSERT_TRUE(preview);
    // The video plays in its page.
    EXPECT_TRUE(engine->take().contains(QStringLiteral("play")));

    // Sending from the preview with nothing marked.
    driver.tap(*preview->sendButton());
    workFor(0.5);
    ASSERT_TRUE(alertOverPicker());
    // The duration tip.
    EXPECT_EQ(alertOverPicker()->message(), QStringLiteral("只允许发送时长为30秒内的视频"));
    // The preview is not locked, and its send item stays enabled.
    EXPECT_FALSE(preview->isLocked());
    EXPECT_TRUE(preview->sendItem()->isEnabled());
    // The grid has nothing selected.
    EXPECT_TRUE(picker->selectedIndexArray().empty());
    answerPickerAlert(KYAlertController::kDefaultButtonTitle);
    EXPECT_TRUE(recorder->videos.empty());
    // The picker is still up.
    EXPECT_TRUE(presenter->presentedViewController());
    // Closed through cancel.
    picker->cancelClick();
    workFor();
}

// Photos that turn unreadable after listing are left out of the send.
TEST_F(KYPhotoPickerTest, APhotoThatCannotBeReadIsLeftOutOfTheSend) {
    // How many of the two photos are broken and how many images should be sent.
    const struct {
        const char* name;
        int unreadable;
        size_t sent;
    } cases[] = {{"one of two gone", 1, 1}, {"both gone", 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty root.
        QDir(root).removeRecursively();
        addPhoto(QStringLiteral("a.png"), 1, QSize(300, 200), 1);
        addPhoto(QStringLiteral("b.png"), 2, QSize(300, 200), 2);
        // Results of the last case are cleared.
        recorder->imageLists.clear();
        auto picker = open(KYPhotoPickerTypeMultiplePhotos);
        ASSERT_EQ(picker->assets().size(), 2u);
        // Both photos are selected.
        driver.tap(*gridCellAt(*picker, 1)->selectButton());
        driver.tap(*gridCellAt(*picker, 2)->selectButton());
        workFor(0.5);
        // The files go (or turn unreadable) after the grid has listed them.
        for (int i = 0; i < c.unreadable; ++i) {
            // The newest photos are broken first.
            QFile file(picker->assets()[size_t(i)].filePath);
            // Overwritten with bytes that are no image.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("broken");
        }
        // Send with some or all photos broken.
        driver.tap(*picker->sendButton());
        // Waits until the send has ended one way or the other.
        ASSERT_TRUE(workUntil([&] { return !picker->isLocked() || !recorder->imageLists.empty(); }));
        workFor(1);
        // With no readable photo nothing is sent, and the failure label shows.
        if (c.sent == 0) {
            EXPECT_TRUE(recorder->imageLists.empty());
            EXPECT_FALSE(picker->isLocked());
            EXPECT_TRUE(driver.findByText<platform::Label>(KYPhotoPicker::kPhotoFailed));
            picker->cancelClick();
            workFor(1);
        } else {
            // One image list.
            ASSERT_EQ(recorder->imageLists.size(), 1u);
            // Only the readable photos.
            EXPECT_EQ(recorder->imageLists[0].size(), c.sent);
        }
    }
}

// An album stands for what the mode lists of it: its cover is the newest of
// those, never a newer video where only photos are offered.
TEST_F(KYPhotoPickerTest, AnAlbumsCoverIsTheNewestAssetTheModeLists) {
    // A solid photo colour.
    const QColor photoColour(0x20, 0x40, 0xE0);
    const QColor videoColour(0xE0, 0x20, 0x20);
    // One in the root and one in Family, both at minute 1.
    for (const QString& relative : {QStringLiteral("blue.png"), QStringLiteral("Family/blue.png")}) {
        QDir().mkpath(QFileInfo(root + '/' + relative).path());
        QImage solid(QSize(160, 120), QImage::Format_RGB32);
        solid.fill(photoColour);
        ASSERT_TRUE(solid.save(root + '/' + relative));
        stamp(root + '/' + relative, 1);
    }
    // A solid video, with no audio.
    const QString red = clip(QStringLiteral("red.mp4"), {"-f", "lavfi", "-i", "color=c=0xE02020:s=64x48:d=1", "-c:v",
                                                         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    // Minutes 5 and 6, newer than the photos.
    addFile(QStringLiteral("red.mp4"), red, 5);
    addFile(QStringLiteral("Family/red.mp4"), red, 6);

    // The expected cover colour for each mode.
    const struct {
        const char* name;
        KYPhotoPickerType type;
        QColor cover;
    } cases[] = {
        {"photos only", KYPhotoPickerTypeSingleImageClip, photoColour},
        {"photos or a video", KYPhotoPickerTypePhotosOrVideo, videoColour},
    };
    // A new picker per mode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picker = open(c.type);
        // The camera roll and Family.
        ASSERT_GE(picker->albums().size(), 2u) << "the camera roll and Family";
        // Waits until every album has a cover.
        ASSERT_TRUE(workUntil([&] {
            return std::ranges::all_of(picker->albums(), [](const auto& album) { return !album.cover.isNull(); });
        }));
        for (const auto& album : picker->albums()) {
            SCOPED_TRACE(album.title.toStdString());
            // The cover's centre colour is compared.
            const QImage cover = album.cover.bitmap();
            const QColor middle = cover.pixelColor(cover.rect().center());
            // 24 per channel allows for compression.
            EXPECT_NEAR(middle.red(), c.cover.red(), 24);
            EXPECT_NEAR(middle.green(), c.cover.green(), 24);
            EXPECT_NEAR(middle.blue(), c.cover.blue(), 24);
        }
        // The album list is opened for a snapshot.
        driver.tap(*picker->titleButton());
        workFor(0.5);
        // Snapshot named by mode.
        driver.snapshotPng(QStringLiteral("picker-album-covers-%1.png").arg(int(c.type)));
        // Closed before the next mode.
        picker->cancelClick();
        workFor();
    }
}

// A photo's page zooms: a double tap to its largest scale and back, a
// pinch by the fingers' spread.
TEST_F(KYPhotoPickerTest, APreviewedPhotoZoomsByDoubleTapAndPinch) {
    // Wider than the screen.
    addPhoto(QStringLiteral("wide.png"), 1, QSize(1200, 900), 1);
    auto picker = open(KYPhotoPickerTypeMultiplePhotos);
    driver.tap(*gridCellAt(*picker, 1));
    workFor();
    auto preview =
        std::dynamic_pointer_cast<KYPhotoPickerPreviewController>(picker->navigationController()->topViewController());
    ASSERT_TRUE(preview);
    auto page = std::dynamic_pointer_cast<KYPhotoPickerPreviewCell>(
        preview->collectionView()->cellForItemAtIndexPath(platform::IndexPath{0, 0}));
    ASSERT_TRUE(page);
    // Waits until the full image shows.
    ASSERT_TRUE(workUntil([&] { return page->showsFullImage(); }));
    auto& scroll = *page->scrollView();
    // The fitted width at zoom 1.
    const double fitted = page->imageView()->frame().width();
    // A photo wider than the screen zooms beyond 2.
    ASSERT_GT(scroll.maximumZoomScale(), 2.0) << "a photo wider than the screen";
    const QPointF middle = driver.centerOf(*page->imageView());

    // A double tap zooms to the maximum.
    driver.doubleTapAt(middle);
    workFor();
    EXPECT_NEAR(scroll.zoomScale(), scroll.maximumZoomScale(), 0.01);
    // At the maximum the photo shows at 1200 points wide.
    EXPECT_NEAR(page->imageView()->frame().width(), 1200, 1);
    driver.snapshotPng(QStringLiteral("picker-preview-zoomed.png"));
    // A second double tap returns to zoom 1.
    driver.doubleTapAt(driver.centerOf(scroll));
    workFor();
    // Exactly 1, and exactly the fitted width.
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 1);
    EXPECT_DOUBLE_EQ(page->imageView()->frame().width(), fitted);

    // Two fingers 80 points apart spread to 160.
    driver.pinch(middle, 80, 160);
    // Fingers spread from 80 to 160 points double the zoom.
    workFor(0.5);
    EXPECT_NEAR(scroll.zoomScale(), 2.0, 0.05);
    // The pinch leaves the page where it was.
    EXPECT_EQ(preview->currentIndex(), 0u) << "the pinch is no swipe";
    picker->cancelClick();
    workFor();
}

// Sent from the preview, a video's size question shows over the preview;
// when it cannot show (something else is up over the picker) the send ends
// there, and neither the preview nor the picker stays locked.
TEST_F(KYPhotoPickerTest, AVideoSentFromThePreviewIsAskedAboutOverItAndNeverLeavesItLocked) {
    // A two-second clip.
    addFile(QStringLiteral("short.mp4"), testClip(QStringLiteral("short.mp4"), 2, QStringLiteral("64x48")), 1);
    auto picker = open(KYPhotoPickerTypePhotosOrVideo);
    ASSERT_EQ(picker->assets().size(), 1u);
    driver.tap(*gridCellAt(*picker, 1));
    workFor();
    auto stack = picker->navigationController();
    auto preview = std::dynamic_pointer_cast<KYPhotoPickerPreviewController>(stack->topViewController());
    ASSERT_TRUE(preview);
    // Neither the picker nor the preview is locked, and the send item is enabled.
    const auto unlocked = [&] {
        return !picker->isLocked() && !preview->isLocked() && preview->sendItem()->isEnabled();
    };

    // "取消": back on the preview, free to send again.
    driver.tap(*preview->sendButton());
    // The preview locks at once.
    EXPECT_TRUE(preview->isLocked());
    ASSERT_TRUE(workUntil([&] { return alertOverPicker() != nullptr; }));
    workFor(0.5);
    EXPECT_TRUE(alertOverPicker()->message().startsWith(QStringLiteral("视频压缩后文件大小为")));
    // Asked over the preview.
    EXPECT_EQ(stack->topViewController(), preview) << "asked over the preview";
    driver.snapshotPng(QStringLiteral("picker-preview-size-question.png"));
    // Cancelling returns to the preview unlocked.
    answerPickerAlert(KYPhotoPicker::kCancelTitle);
    EXPECT_TRUE(unlocked());
    EXPECT_TRUE(recorder->videos.empty());

    // Something else up over the picker as the export ends: not asked.
    driver.tap(*preview->sendButton());
    // A plain controller put up over the picker.
    auto blocker = std::make_shared<platform::ViewController>();
    // Presented right after send, before the export ends.
    stack->presentViewController(blocker, false);
    ASSERT_EQ(stack->presentedViewController(), blocker);
    // The send ends unlocked without asking.
    ASSERT_TRUE(workUntil(unlocked));
    // The blocker is still up.
    EXPECT_EQ(stack->presentedViewController(), blocker);
    EXPECT_TRUE(recorder->videos.empty());
    // Taken down before the last send.
    blocker->dismissViewController(false);
    workFor();

    // "发送": the video goes.
    driver.tap(*preview->sendButton());
    // Asked again.
    ASSERT_TRUE(workUntil([&] { return alertOverPicker() != nullptr; }));
    workFor(0.5);
    // Send delivers the video.
    answerPickerAlert(KYPhotoPicker::kSendTitle);
    ASSERT_TRUE(workUntil([&] { return !recorder->videos.empty(); }));
    // Two seconds, as made.
    EXPECT_EQ(recorder->videos[0].duration, 2u);
    // The picker is gone.
    EXPECT_FALSE(presenter->presentedViewController());
}

} // namespace ky_photo_picker_test
