#include "service/media/MediaEndpoints.h"

#include "service/media/ResizedUploads.h"
#include "service/media/ServicePictures.h"
#include "service/server/Endpoint.h"

#include <QFile>

#include <algorithm>
#include <optional>

using endpoint::storeFailure;

namespace {

const QByteArray kCacheForever = "public, max-age=31536000, immutable";

LocalService::Answer statusAnswer(int status, const char* message) {
    LocalService::Answer answer = LocalService::envelope(status, QString::fromLatin1(message));
    answer.status = status;
    return answer;
}

// The name one level below `folder`, or empty for any other path.
QString nameBelow(const QString& folder, const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return path == folder + QLatin1Char('/') + name ? name : QString();
}

// The width of an "imageView2/2/w/<width>" query; 0 for none.
int resizeWidth(const QString& query) {
    static constexpr QLatin1StringView kPrefix("imageView2/2/w/");
    if (!query.startsWith(kPrefix)) {
        return 0;
    }
    const QStringView digits = QStringView(query).mid(kPrefix.size());
    if (digits.isEmpty() || digits.size() > 5
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return 0;
    }
    return std::min(digits.toInt(), ServicePictures::kMaxWidth);
}

// What a "Range" header asks of a file of `size` bytes.
struct Range {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    qint64 first = 0;
    qint64 last = 0; // inclusive
};

std::optional<qint64> position(const QByteArray& digits) {
    if (digits.isEmpty() || digits.size() > 18
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return digits.toLongLong();
}

// One range of bytes; a header that is not one, or asks for several, is
// answered with the whole file, as a server may.
Range rangeOf(const QByteArray& header, qint64 size) {
    const QByteArray value = header.trimmed();
    if (!value.toLower().startsWith("bytes=") || value.contains(',')) {
        return {};
    }
    const QByteArray spec = value.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0) {
        return {};
    }
    const QByteArray from = spec.left(dash).trimmed();
    const QByteArray to = spec.mid(dash + 1).trimmed();
    Range range;
    range.kind = Range::Kind::Part;
    if (from.isEmpty()) {
        // The last n bytes.
        const std::optional<qint64> count = position(to);
        if (!count) {
            return {};
        }
        if (*count == 0 || size == 0) {
            return {Range::Kind::Unsatisfiable};
        }
        range.first = std::max<qint64>(0, size - *count);
        range.last = size - 1;
    } else {
        const std::optional<qint64> first = position(from);
        const std::optional<qint64> last = to.isEmpty() ? std::optional<qint64>(size - 1) : position(to);
        if (!first || !last || (!to.isEmpty() && *last < *first)) {
            return {};
        }
        if (*first >= size) {
            return {Range::Kind::Unsatisfiable};
        }
        range.first = *first;
        range.last = std::min(*last, size - 1);
    }
    range.last = std::min(range.last, range.first + MediaEndpoints::kMaxRangeBytes - 1);
    return range;
}

// The file at `path` as an answer, in the one range `range` asks for
// (empty: the whole file), sent from disk as the client takes it; nothing
// when it cannot be opened. Safe on any thread.
std::optional<LocalService::Answer> openedFileAnswer(const QByteArray& range, const QString& path,
                                                     const QByteArray& contentType) {
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const qint64 size = file->size();
    const Range part = rangeOf(range, size);
    LocalService::Answer answer;
    answer.headers.emplace_back("Accept-Ranges", "bytes");
    switch (part.kind) {
    case Range::Kind::Whole:
        answer.file = LocalService::Answer::FilePart{std::move(file), 0, size};
        break;
    case Range::Kind::Unsatisfiable:
        answer = statusAnswer(416, "range not satisfiable");
        answer.headers.emplace_back("Accept-Ranges", "bytes");
        answer.headers.emplace_back("Content-Range", "bytes */" + QByteArray::number(size));
        return answer;
    case Range::Kind::Part:
        answer.file = LocalService::Answer::FilePart{std::move(file), part.first, part.last - part.first + 1};
        answer.status = 206;
        answer.headers.emplace_back("Content-Range", "bytes " + QByteArray::number(part.first) + '-'
                                                         + QByteArray::number(part.last) + '/'
                                                         + QByteArray::number(size));
        break;
    }
    answer.contentType = contentType;
    // A file's address never names other bytes.
    answer.headers.emplace_back("Cache-Control", kCacheForever);
    return answer;
}

LocalService::Answer fileAnswer(const QByteArray& range, const QString& path, const QByteArray& contentType) {
    return openedFileAnswer(range, path, contentType).value_or(statusAnswer(404, "not found"));
}

// A kept picture may be trimmed away (KeptPictures) between being found
// and being opened: it is then made again, once.
constexpr int kMakeAttempts = 2;

LocalService::Answer later(std::function<LocalService::Answer()> work) {
    LocalService::Answer answer;
    answer.later = std::move(work);
    return answer;
}

} // namespace

void MediaEndpoints::install(LocalService& service, StoreSource store, QString mediaFolder) {
    const auto self = std::shared_ptr<MediaEndpoints>(new MediaEndpoints(std::move(store), std::move(mediaFolder)));
    service.routeFolder(kMediaFolder, [self](const Request& request) { return self->media(request); });
    service.routeFolder(kPicturesFolder, [self](const Request& request) { return self->picture(request); });
}

LocalService::Answer MediaEndpoints::picture(const Request& request) const {
    ServiceStore* const store = store_();
    if (!store) {
        return storeFailure();
    }
    // One level below the folder, and a picture the store knows.
    const QString name = nameBelow(kPicturesFolder, request.path);
    const std::optional<MediaStore::Picture> found = name.isEmpty() ? std::nullopt : store->media().picture(name);
    if (!found) {
        const std::optional<UploadStore::Upload> upload =
            name.isEmpty() ? std::nullopt : store->uploads().storedUpload(name);
        return upload ? uploaded(request, *store, *upload) : statusAnswer(404, "not found");
    }
    const int width = resizeWidth(request.query.query(QUrl::FullyDecoded));
    const QByteArray range = request.header("range");
    const ServicePictures pictures(store->picturesFolder());
    if (const std::optional<QString> kept = pictures.keptFile(*found, width)) {
        if (auto answer = openedFileAnswer(range, *kept, "image/png")) {
            return *answer;
        }
    }
    return later([pictures, picture = *found, width, range] {
        for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
            const platform::Result<QString> made = pictures.file(picture, width);
            if (!made) {
                break;
            }
            if (auto answer = openedFileAnswer(range, *made, "image/png")) {
                return *answer;
            }
        }
        return statusAnswer(500, "picture unavailable");
    });
}

LocalService::Answer MediaEndpoints::uploaded(const Request& request, ServiceStore& store,
                                              const UploadStore::Upload& upload) {
    // The store names the file by its key, which is a UUID of the
    // service's own: no path reaches beyond the folder.
    const QString path = store.uploadsFolder() + QLatin1Char('/') + upload.key;
    const QByteArray range = request.header("range");
    if (upload.contentType == QLatin1String("video/mp4")) {
        Answer answer = fileAnswer(range, path, "video/mp4");
        if (answer.file && request.query.hasQueryItem(QStringLiteral("attname"))) {
            answer.headers.emplace_back("Content-Disposition",
                                        "attachment; filename=\"" + upload.key.toLatin1() + ".mp4\"");
        }
        return answer;
    }
    const QByteArray contentType = upload.contentType.toLatin1();
    const int width = resizeWidth(request.query.query(QUrl::FullyDecoded));
    if (width == 0) {
        return fileAnswer(range, path, contentType);
    }
    const ResizedUploads resized(store.picturesFolder());
    if (const std::optional<QString> kept = resized.kept(upload.key, width)) {
        if (auto answer = openedFileAnswer(range, *kept, "image/jpeg")) {
            return *answer;
        }
    }
    return later([resized, path, key = upload.key, width, range, contentType] {
        for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
            const platform::Result<ResizedUploads::Made> made = resized.make(path, key, width);
            if (!made) {
                break;
            }
            if (auto answer =
                    openedFileAnswer(range, made->path, made->resized ? QByteArray("image/jpeg") : contentType)) {
                return *answer;
            }
        }
        // Not a picture Qt reads: the file as it was stored.
        return fileAnswer(range, path, contentType);
    });
}

LocalService::Answer MediaEndpoints::media(const Request& request) const {
    ServiceStore* const store = store_();
    if (!store) {
        return storeFailure();
    }
    // One level below the folder, and a file the store lists: no other
    // file is reachable.
    const QString name = nameBelow(kMediaFolder, request.path);
    const std::optional<MediaStore::Media> found = name.isEmpty() ? std::nullopt : store->media().media(name);
    if (!found) {
        return statusAnswer(404, "not found");
    }
    return fileAnswer(request.header("range"), mediaFolder_ + QLatin1Char('/') + name, found->contentType.toLatin1());
}
