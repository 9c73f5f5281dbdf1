/*
 * Camera works from a file named by a setting. When that setting is set, the camera counts as
 * available without asking the media engine, and capture decodes the file according to its sniffed
 * type. Without it, availability comes from the engine's video input, and capture fails with
 * kUnavailable.
 */
#include "platform/photos/Camera.h"

#include "platform/foundation/Settings.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaModule.h"
#include "platform/photos/PhotoFileInfo.h"
#include "platform/toolkit/core/Image.h"

#include <QImageReader>

namespace platform {

namespace {

QString captureFile() {
    return Settings::shared().string(QString::fromLatin1(Camera::kCaptureFileSetting));
}

} // namespace

// Answers at once when the capture file is set; otherwise it answers once the media engine has
// been requested.
void Camera::checkAvailable(Owner owner, std::function<void(bool)> answer) {
    expectOwner(owner);
    if (!captureFile().isEmpty()) {
        answer(true);
        return;
    }
    MediaModule::requestEngine(std::move(owner), [answer = std::move(answer)](MediaEngine* engine) {
        answer(engine && engine->hasVideoInput());
    });
}

// Looks only at an engine already loaded: it reports false rather than loading one.
bool Camera::isAvailableNow() {
    if (!captureFile().isEmpty()) {
        return true;
    }
    MediaEngine* engine = MediaModule::loadedEngine();
    return engine && engine->hasVideoInput();
}

Result<CameraCapture> Camera::capture(CameraMode mode) {
    const QString file = captureFile();
    if (file.isEmpty()) {
        return Error{kErrorDomain, kUnavailable, QStringLiteral("capturing from a camera device is not offered")};
    }
    CameraCapture capture;
    switch (photo_files::sniffMediaType(file)) {
    case PhotoMediaType::Image: {
        QImageReader reader(file);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // The size is read before decoding. The 64-bit product keeps something like 50000 × 50000
        // from overflowing int. An unreadable or oversized image leaves the image null, which ends
        // in kUnreadable.
        if (size.isValid() && qint64(size.width()) * size.height() <= Image::kMaxPixels) {
            capture.image = reader.read();
        }
        if (capture.image.isNull()) {
            break;
        }
        capture.kind = CameraCapture::Kind::Photo;
        return capture;
    }
    case PhotoMediaType::Video:
        // A video is refused for Photo mode; any other mode receives the file path as a Movie.
        if (mode == CameraMode::Photo) {
            return Error{kErrorDomain, kUnreadable, QStringLiteral("the stand-in capture is a video")};
        }
        capture.kind = CameraCapture::Kind::Movie;
        capture.movieFile = file;
        return capture;
    // An unknown type, like an image that failed to decode, falls through to kUnreadable.
    case PhotoMediaType::Unknown:
        break;
    }
    return Error{kErrorDomain, kUnreadable, QStringLiteral("the stand-in capture cannot be read")};
}

} // namespace platform
