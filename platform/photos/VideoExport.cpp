#include "platform/photos/VideoExport.h"

namespace platform {

namespace {
Error unavailable() {
    return Error{VideoExport::kErrorDomain, VideoExport::kUnavailable, QStringLiteral("not yet")};
}
} // namespace

void VideoExport::preload() {}

QString VideoExport::defaultModuleFile() {
    return {};
}

Result<VideoInfo> VideoExport::probe(const QString&) {
    return unavailable();
}

Result<QImage> VideoExport::firstFrame(const QString&) {
    return unavailable();
}

Result<QString> VideoExport::defaultOutputFolder() {
    return unavailable();
}

void VideoExport::exportMpeg4(const QString&, const QString&, Owner owner, std::function<void(Result<QString>)> done) {
    expectOwner(owner);
    done(unavailable());
}

Result<void> VideoExport::exportMpeg4Now(const QString&, const QString&) {
    return unavailable();
}

Result<QString> VideoExport::createOutputFile(const QString&) {
    return unavailable();
}

} // namespace platform
