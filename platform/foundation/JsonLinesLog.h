#pragma once

#include "platform/foundation/Json.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace platform {

// An append-only record kept on this device: one JSON object a line, each
// opening with the wall-clock "time" (seconds since 1970) and the "call" it
// records, then the given fields. The file is the owner's alone (0600, its
// folder made 0700 when missing). Past maxBytes it starts over and the
// previous one is kept as "<name>.1", so a long-lived install never lets it
// grow without bound. A file that cannot be written is warned about once,
// then quietly skipped: a record is never worth failing the call it records.
//
// The calls it records come from the interface thread, so the file is
// written on the shared BackgroundWriter's thread, in the order of the
// calls (of every log), and finished at exit like the writer's other work:
// a disk that is slow for a moment never holds a frame. Readers wait for
// BackgroundWriter::shared().waitUntilIdle() first.
class JsonLinesLog {
public:
    static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;

    explicit JsonLinesLog(QString path, qint64 maxBytes = kDefaultMaxBytes);

    const QString& path() const { return path_; }

    // Answers the line as it was meant to be written, without its newline.
    QByteArray append(const QString& call, const Json& fields = Json::object());

private:
    QString path_;
    qint64 maxBytes_;
    // Set on the writer's thread, read there too; shared with the work
    // handed over, which may outlive the log.
    std::shared_ptr<std::atomic_bool> warned_ = std::make_shared<std::atomic_bool>(false);
};

} // namespace platform
