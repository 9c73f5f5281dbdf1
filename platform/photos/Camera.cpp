#include "platform/photos/Camera.h"

namespace platform {

void Camera::checkAvailable(Owner owner, std::function<void(bool)> answer) {
    expectOwner(owner);
    answer(false);
}

bool Camera::isAvailableNow() {
    return false;
}

Result<CameraCapture> Camera::capture(CameraMode) {
    return Error{kErrorDomain, kUnavailable, QStringLiteral("no camera")};
}

} // namespace platform
