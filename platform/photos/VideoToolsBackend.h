#pragma once

#include "platform/foundation/Error.h"
#include "platform/photos/VideoExport.h"

#include <QImage>
#include <QString>

namespace platform {

// What the video tools module (the one part of the app that links the
// FFmpeg libraries) offers VideoExport. Both sides are built together, by
// the same compiler, from this header; they meet only through the virtual
// calls below. Every call may be made on any thread, several at once.
class VideoTools {
public:
    virtual ~VideoTools() = default;
    virtual Result<VideoInfo> probe(const QString& path) = 0;
    virtual Result<QImage> firstFrame(const QString& path) = 0;
    // Writes into `outputFile`, which exists and is empty; the caller
    // removes it on failure.
    virtual Result<void> exportMpeg4(const QString& source, const QString& outputFile) = 0;
};

// The module's one entry point, looked up by this name. `libraryMessages`:
// whether FFmpeg's own messages may reach standard error (see LibraryLog).
using VideoToolsFactory = VideoTools* (*)(bool libraryMessages);
inline constexpr const char* kVideoToolsFactoryName = "kylum_make_video_tools";

} // namespace platform
