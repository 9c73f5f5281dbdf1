// The picker's sending: photos compressed to the width limit and quality,
// or a video exported as MPEG-4 after the user has seen its size. Pictures
// are decoded and files read off the main thread.

#include "media/KYPhotoPicker.h"

#include "media/KYPhotoPickerModel.h"
#include "media/KYPhotoPickerPreviewController.h"
#include "media/KYPhotoPickerSelectionRules.h"
#include "media/KYPhotoPickerSendButton.h"

#include "kit/NSURLKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "kit/UIImageKYAdditions.h"
#include "kit/KYOutcome.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Scheduler.h"
#include "platform/photos/VideoExport.h"
#include "platform/toolkit/controls/ActivityIndicatorView.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/text/Label.h"
#include "controls/KYAlertController.h"

#include <QBuffer>
#include <QFileInfo>

#include <cmath>

using platform::Image;
using platform::PhotoAsset;

namespace {

// The picture of a library asset at `maxWidth` pixels wide (height in
// whole-number arithmetic), aspect fit. Decodes: never on the main thread.
Image imageAtWidth(const PhotoAsset& asset, quint64 maxWidth) {
    // Height is maxWidth × pixelHeight / pixelWidth in integers, so any fraction is cut off. For
    // example, 1080 for a 3024×4032 photo gives 1080 × 4032 / 3024 = 1440. A zero width gives
    // height 0, and a negative pixelHeight counts as 0.
    const quint64 height =
        asset.pixelWidth > 0 ? maxWidth * quint64(std::max(0, asset.pixelHeight)) / quint64(asset.pixelWidth) : 0;
    return KYPhotoPickerModel::imageWithAsset(asset, QSizeF(double(maxWidth), double(height)), false);
}

// At most `maxWidth` wide and, below quality 1, re-encoded as JPEG at that
// quality. Any thread.
Image compressedImage(const Image& image, quint64 maxWidth, double quality) {
    // A null picture stays null, and sendData's work then leaves that photo out.
    if (image.isNull()) {
        return {};
    }
    // The target width is never above the picture's own width, so nothing is scaled up.
    const double width = std::min(image.size().width(), double(maxWidth));
    // Only a quality of exactly 1 skips re-encoding. A picture already within maxWidth is then
    // returned unchanged.
    if (quality == 1.0) {
        if (image.size().width() <= double(maxWidth)) {
            return image;
        }
        return UIImageKYAdditions::thumbnailWithImage(image, width);
    }
    const Image scaled = UIImageKYAdditions::thumbnailWithImage(image, width);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The quality becomes a 0–100 JPEG level, so 0.8 gives 80. The bitmap is converted to an
    // opaque 32-bit format before it is saved.
    scaled.bitmap().convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", int(std::lround(quality * 100)));
    return Image::fromData(jpeg);
}

// What a recording shows and lasts, read from its file.
struct RecordingInfo {
    // If the frame or the probe can't be read, the cover stays null and the duration stays 0, and
    // the video is sent with those values.
    Image cover;
    quint64 duration = 0;
};

} // namespace

void KYPhotoPicker::sendData() {
    // While locked_ is set, a send is already under way, so a second tap does nothing.
    if (selectedIndexArray_.empty() || locked_) {
        return;
    }
    const qint64 first = selectedIndexArray_.front();
    if (first < 0 || size_t(first) >= assets_.size()) {
        return;
    }
    // The first selected asset decides the kind. The selection rules keep a selection either all
    // photos or one video, so checking the first is enough.
    if (assets_[size_t(first)].mediaType == platform::PhotoMediaType::Video) {
        sendLibraryVideo(assets_[size_t(first)]);
        return;
    }
    // The lock is taken before the background work starts. Every later path must clear it, either
    // through sendImages dismissing the picker or through the failure branch below.
    setLock(true);
    std::vector<PhotoAsset> assets;
    for (qint64 index : selectedIndexArray_) {
        // Indexes outside the album are skipped, not treated as errors.
        if (index >= 0 && size_t(index) < assets_.size()) {
            assets.push_back(assets_[size_t(index)]);
        }
    }
    // Decoded and compressed off the main thread, from copies: the picker
    // may be gone when it ends.
    std::function<std::vector<Image>()> work = [assets, maxWidth = maxWidth_, quality = quality_] {
        std::vector<Image> images;
        for (const PhotoAsset& asset : assets) {
            // A photo whose picture cannot be had is left out.
            Image image = compressedImage(imageAtWidth(asset, maxWidth), maxWidth, quality);
            if (!image.isNull()) {
                images.push_back(std::move(image));
            }
        }
        return images;
    };
    platform::Scheduler::main().background<std::vector<Image>>(std::move(work), owner(),
                                                               [this](std::vector<Image> images) {
                                                                   // Only a total failure is reported. If some photos
                                                                   // were decoded, just those are sent.
                                                                   if (images.empty()) {
                                                                       KYOutcome::error(kPhotoFailed).show(*this);
                                                                       setLock(false);
                                                                       unlockPreviewController();
                                                                       return;
                                                                   }
                                                                   sendImages(std::move(images));
                                                               });
}

void KYPhotoPicker::sendCameraPhoto(const Image& photo) {
    setLock(true);
    // The camera photo is compressed off the main thread. The result goes to sendImages even if it
    // came out null.
    std::function<Image()> work = [photo, maxWidth = maxWidth_, quality = quality_] {
        return compressedImage(photo, maxWidth, quality);
    };
    platform::Scheduler::main().background<Image>(std::move(work), owner(),
                                                  [this](Image image) { sendImages({std::move(image)}); });
}

Image KYPhotoPicker::compressImageWithSourceImage(const Image& image, double quality) const {
    return compressedImage(image, maxWidth_, quality);
}

// Size in KiB, rounded up: 1 byte gives 1, 1024 bytes give 1, and 1025 give 2. A missing file
// gives 0.
quint64 KYPhotoPicker::getFileSize(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return 0;
    }
    return quint64((info.size() + 1023) / 1024);
}

// Below 1024 the size shows as whole K. From there it shows in M with two decimals, so 1536 gives
// "1.50M".
QString KYPhotoPicker::sizeText(quint64 kilobytes) {
    if (kilobytes < 1024) {
        return QStringLiteral("%1K").arg(kilobytes);
    }
    const float megabytes = float(kilobytes) / 1024.0f;
    return QString::asprintf("%.2fM", double(megabytes));
}

// The lock is held through conversion and the size question. Each way out (failure, cancel, a
// refused alert, send) clears it on the picker and on the preview. The handler is called on
// failure and on send, but not on cancel or when the alert is refused.
void KYPhotoPicker::compressVideoWithURL(const QString& source, bool cameraRecording, VideoHandler handler) {
    // On failure the handler gets an empty path, size 0 and an error with code -1 and kVideoFailed
    // as its message.
    auto fail = [this, handler] {
        setLock(false);
        unlockPreviewController();
        const platform::Error error{NSURLKYAdditions::serviceBaseURL(), -1, kVideoFailed};
        if (handler) {
            handler(QString(), 0, &error);
        }
    };
    QString folder = videoOutputFolder_;
    // If no output folder is set, the platform's default is used. If even that can't be had, the
    // send fails before any lock is taken.
    if (folder.isEmpty()) {
        auto defaultFolder = platform::VideoExport::defaultOutputFolder();
        if (!defaultFolder.ok()) {
            fail();
            return;
        }
        folder = defaultFolder.value();
    }
    setLock(true);
    KYPhotoPickerModel::convertToMP4(
        source, folder, owner(),
        [this, source, cameraRecording, handler](const QString& output) {
            // The size in the question is the size of the converted output, not of the source.
            const quint64 size = getFileSize(output);
            auto alert = KYAlertController::alertControllerWithTitle(QString(), KYAlertControllerStyle::Alert);
            alert->setMessage(kSizeQuestion.arg(sizeText(size)));
            alert->addAction(KYAlertAction::actionWithTitle(kCancelTitle, KYAlertActionStyle::Cancel,
                                                            platform::guarded(owner(), [this](KYAlertAction&) {
                                                                // Cancel leaves the converted file in place and
                                                                // never calls the handler, so the selection stays as
                                                                // it was.
                                                                setLock(false);
                                                                unlockPreviewController();
                                                            })));
            alert->addAction(KYAlertAction::actionWithTitle(
                kSendTitle, KYAlertActionStyle::Default,
                platform::guarded(owner(), [this, source, cameraRecording, handler, output, size](KYAlertAction&) {
                    auto finish = [this, handler, output, size] {
                        setLock(false);
                        unlockPreviewController();
                        if (handler) {
                            handler(output, size, nullptr);
                        }
                    };
                    // A library video is already in the library, so it finishes straight away
                    // without being copied.
                    if (!cameraRecording) {
                        finish();
                        return;
                    }
                    // A recording is kept in the library whatever the answer;
                    // a failed copy is not reported.
                    platform::PhotoLibrary::requestAuthorization(
                        owner(), [this, source, finish](platform::AuthorizationStatus) {
                            platform::PhotoLibrary::shared().createVideoAsset(
                                source, owner(), [finish](platform::Result<PhotoAsset>) { finish(); });
                        });
                })));
            // Asked over whatever of the picker is in front, its preview as
            // well as its grid: its stack presents it, as the picker's own
            // view is out of the window under the preview.
            std::shared_ptr<platform::ViewController> presenter = navigationController();
            // With no navigation stack, the picker presents the alert itself.
            if (!presenter) {
                presenter = shared_from_this();
            }
            presenter->presentViewController(alert, true);
            if (!alert->presentingViewController()) {
                // Refused (something else is up over the picker): nobody is
                // asked, so the send ends here and the selection stays.
                setLock(false);
                unlockPreviewController();
            }
        },
        [fail](const platform::Error&) { fail(); });
}

void KYPhotoPicker::sendLibraryVideo(const PhotoAsset& asset) {
    const QFileInfo file(asset.filePath);
    // A file that can't be read fails before compressVideoWithURL, so the picker was never locked.
    // Only the preview needs unlocking here.
    if (!file.isFile() || !file.isReadable()) {
        KYOutcome::error(kVideoFailed).show(*this);
        unlockPreviewController();
        return;
    }
    compressVideoWithURL(
        asset.filePath, false, [this, asset](const QString& path, quint64 size, const platform::Error* error) {
            if (error) {
                // compressVideoWithURL's fail has already cleared both locks, so only the message
                // is left to show.
                KYOutcome::error(error->message).show(*this);
                return;
            }
            // The cover is decoded off the main thread at maxWidth. The width and height sent
            // below are the cover's, not the video file's.
            std::function<Image()> cover = [asset, maxWidth = maxWidth_] { return imageAtWidth(asset, maxWidth); };
            platform::Scheduler::main().background<Image>(
                std::move(cover), owner(), [this, asset, path, size](Image cover) {
                    KYPhotoPickerVideoModel video;
                    // The duration is rounded the same way the selection rules round it, so a
                    // 30.4-second video is reported as 30.
                    video.duration = KYPhotoPickerSelectionRules::roundedSeconds(asset.duration);
                    video.cover = std::move(cover);
                    video.path = path;
                    video.size = size;
                    video.width = quint64(video.cover.size().width());
                    video.height = quint64(video.cover.size().height());
                    sendVideo(std::move(video));
                });
        });
}

void KYPhotoPicker::sendCameraMovie(const QString& file) {
    compressVideoWithURL(file, true, [this, file](const QString& path, quint64 size, const platform::Error* error) {
        if (error) {
            KYOutcome::error(error->message).show(*this);
            return;
        }
        std::function<RecordingInfo()> read = [file] {
            RecordingInfo info;
            if (auto frame = platform::VideoExport::firstFrame(file); frame.ok()) {
                // The first frame becomes the cover at scale 1.
                info.cover = Image(frame.value(), 1);
            }
            if (auto probe = platform::VideoExport::probe(file); probe.ok()) {
                // The probed duration is cut to a whole number of seconds through qint32, and a
                // negative result becomes 0.
                info.duration = quint64(std::max<qint32>(0, qint32(probe.value().duration)));
            }
            return info;
        };
        platform::Scheduler::main().background<RecordingInfo>(std::move(read), owner(),
                                                              [this, path, size](RecordingInfo info) {
                                                                  KYPhotoPickerVideoModel video;
                                                                  video.cover = std::move(info.cover);
                                                                  video.duration = info.duration;
                                                                  video.path = path;
                                                                  video.size = size;
                                                                  video.width = quint64(video.cover.size().width());
                                                                  video.height = quint64(video.cover.size().height());
                                                                  sendVideo(std::move(video));
                                                              });
    });
}

void KYPhotoPicker::sendImages(std::vector<Image> images) {
    // The strong self keeps the picker alive until the dismissal ends. The delegate is told only
    // then, and if the delegate is gone the images are dropped.
    auto self = std::static_pointer_cast<KYPhotoPicker>(shared_from_this());
    dismissViewController(true, [self, images = std::move(images)] {
        if (auto delegate = self->delegate_.lock()) {
            delegate->KYPhotoPickerDidSelectImages(*self, images);
        }
    });
}

void KYPhotoPicker::sendVideo(KYPhotoPickerVideoModel video) {
    auto self = std::static_pointer_cast<KYPhotoPicker>(shared_from_this());
    // As with images: the delegate hears of the video only after the dismissal ends, and only if
    // it still exists.
    dismissViewController(true, [self, video = std::move(video)] {
        if (auto delegate = self->delegate_.lock()) {
            delegate->KYPhotoPickerDidSelectVideo(*self, video);
        }
    });
}

void KYPhotoPicker::setLock(bool lock) {
    // Title, bar item and button are disabled together, so while locked nothing can start another
    // send or change album.
    locked_ = lock;
    titleButton()->setEnabled(!lock);
    sendItem()->setEnabled(!lock);
    sendButton()->setEnabled(!lock);
    KYPhotoPickerSendButton::showLock(*view(), *sendLabel(), lock);
    // showLock cleared the badge's text, so unlocking has resetSendImageButton put the count back.
    if (!lock) {
        resetSendImageButton();
    }
}

void KYPhotoPicker::unlockPreviewController() {
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // The preview is unlocked only when it is on top of the stack. If the grid is on top, there is
    // nothing to unlock.
    if (auto preview = std::dynamic_pointer_cast<KYPhotoPickerPreviewController>(navigation->topViewController())) {
        preview->unlock();
    }
}
