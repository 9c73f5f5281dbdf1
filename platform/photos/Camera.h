#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Lifetime.h"
#include "platform/photos/PrivacyAccess.h"

#include <QImage>
#include <QString>

#include <functional>

namespace platform {

// What the camera hands back.
struct CameraCapture {
    enum class Kind { Photo, Movie };
    Kind kind = Kind::Photo;
    // A photo: its picture, upright. A movie: null.
    QImage image;
    // A movie: the recorded file (the stand-in file itself). A photo: empty.
    QString movieFile;
};

enum class CameraMode { Photo, Video };

// The camera. There is one when Qt reports a video input, or when the
// stand-in capture file is set ("cameraCaptureFile" setting), which is what
// a capture returns: a picture file as a photo, a video file as a movie.
// Capturing from a real device is not offered: with a device but no
// stand-in file, capture fails. Main thread only.
class Camera {
public:
    static constexpr const char* kErrorDomain = "Camera";
    static constexpr int kUnavailable = 1;
    static constexpr int kUnreadable = 2;

    static constexpr const char* kCaptureFileSetting = "cameraCaptureFile";

    static AuthorizationStatus authorizationStatus() { return PrivacyAccess::status(PrivacyResource::Camera); }
    static void requestAccess(Owner owner, std::function<void(AuthorizationStatus)> answer) {
        PrivacyAccess::requestAccess(PrivacyResource::Camera, std::move(owner), std::move(answer));
    }

    // Whether a capture can be had: at once when the stand-in file is set;
    // else once the media module (which asks Qt for video inputs) is loaded,
    // on the main queue, unless the owner died first.
    static void checkAvailable(Owner owner, std::function<void(bool available)> answer);
    // The stand-in file is set, or a video input was seen already.
    static bool isAvailableNow();

    // The stand-in file as a photo or a movie. In Photo mode a video file is
    // refused, and in Video mode either is taken (as the system camera
    // lets the user switch). Synchronous.
    static Result<CameraCapture> capture(CameraMode mode);
};

} // namespace platform
