#include "platform/foundation/JsonLinesLog.h"

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/DeviceClock.h"
#include "platform/foundation/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <utility>

namespace platform {

JsonLinesLog::JsonLinesLog(QString path, qint64 maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}

QByteArray JsonLinesLog::append(const QString& call, const Json& fields) {
    Json line = Json::object({{QStringLiteral("time"), DeviceClock::now()}, {QStringLiteral("call"), call}});
    for (const auto& [key, value] : fields.members()) {
        line.set(key, value);
    }
    const QByteArray text = line.dump();

    BackgroundWriter::shared().perform([path = path_, maxBytes = maxBytes_, written = text + '\n', warned = warned_] {
        QFile file(path);
        if (file.size() > maxBytes) {
            const QString previous = path + QStringLiteral(".1");
            QFile::remove(previous);
            QFile::rename(path, previous);
        }
        // The folder is seen to only when the file cannot be opened, so
        // the usual record costs one open.
        const auto open = [&] {
            return file.open(QIODevice::WriteOnly | QIODevice::Append,
                             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        };
        const bool ready = open() || (files::ensurePrivateFolder(QFileInfo(path).absolutePath()).ok() && open());
        // One whole line per write, so a crash never leaves half a
        // record followed by the next one.
        if ((!ready || file.write(written) != written.size()) && !warned->exchange(true)) {
            qWarning("cannot write the record %s: %s", qPrintable(path), qPrintable(file.errorString()));
        }
    });
    return text;
}

} // namespace platform
