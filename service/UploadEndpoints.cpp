/*
 * Hands out upload tokens and takes uploaded files. config() draws a random token, keeps only its
 * SHA-256 with a grant and a batch of UUID keys, and returns the token and keys. upload() checks
 * the method, form boundary and declared length, then returns a Sink that gets the body in chunks.
 * The Sink feeds a MultipartReader, whose part callbacks buffer the token and key fields and then
 * check the grant and take the key when the file part begins. The file is then sniffed, capped,
 * hashed and written to a temporary file, and finish() checks it by decoding it and moves it under
 * its key.
 */
#include "service/UploadEndpoints.h"

#include "platform/photos/VideoExport.h"
#include "platform/foundation/AtomicFile.h"
#include "service/MultipartReader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUuid>

#include <cstdio>

#include <unistd.h>

using platform::Json;

namespace {

// With base64url and no padding, 32 bytes make a 43-character token.
constexpr int kTokenBytes = 32;
// Plain fields are short; anything longer is no form of ours.
constexpr qsizetype kMaxFieldBytes = 1024;
// Enough of a file's start to tell what it is.
constexpr qsizetype kSniffBytes = 12;

// An answer in the service's envelope with an app code, unlike httpError, which sets an HTTP
// status and a body of {"error": message}.
LocalService::Answer refusal(int code, const char* message) {
    return LocalService::envelope(code, QString::fromUtf8(message));
}

LocalService::Answer httpError(int status, const char* message) {
    LocalService::Answer answer;
    answer.status = status;
    answer.body = Json::object({{QStringLiteral("error"), QString::fromLatin1(message)}}).dump();
    return answer;
}

// The same hex SHA-256 is stored by config() and looked up by fileBegins(), so the raw token
// itself is never stored.
QString tokenHash(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Keys are the service's own UUIDs: nothing else (no path) is ever looked up.
bool isKeyShaped(const QString& key) {
    // Only lowercase hex matches, as QUuid::toString produces for the keys config() issues.
    static const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return shape.match(key).hasMatch();
}

enum class FileType { Unknown, Jpeg, Png, Mp4 };

FileType sniff(const QByteArray& start) {
    if (start.startsWith("\xFF\xD8\xFF")) {
        return FileType::Jpeg;
    }
    if (start.startsWith("\x89PNG\r\n\x1A\n")) {
        return FileType::Png;
    }
    // The size check comes first, so a file shorter than 12 bytes whose start is neither of the
    // picture forms is Unknown.
    if (start.size() >= 12 && start.mid(4, 4) == "ftyp") {
        return FileType::Mp4;
    }
    return FileType::Unknown;
}

// An avatar gets 5 MiB whatever its type; for task_record an MP4 gets 100 MiB and a picture 10
// MiB.
qint64 limitFor(const QString& kind, FileType type) {
    if (kind == QLatin1String("avatar")) {
        return UploadEndpoints::kMaxAvatarBytes;
    }
    return type == FileType::Mp4 ? UploadEndpoints::kMaxVideoBytes : UploadEndpoints::kMaxTaskPhotoBytes;
}

// The most any file of the kind may take.
qint64 largestFor(const QString& kind) {
    // Used before the file's type is known, so it gives the loosest cap of the kind: 5 MiB for an
    // avatar, 100 MiB otherwise.
    return kind == QLatin1String("avatar") ? UploadEndpoints::kMaxAvatarBytes : UploadEndpoints::kMaxVideoBytes;
}

// A video is kept only when FFmpeg opens it and finds a stream it decodes:
// an MPEG-4 box in front of anything else is no video.
bool isSoundVideo(const QString& path) {
    const auto probed = platform::VideoExport::probe(path);
    return probed.ok() && probed.value().hasVideo;
}

// A picture decodes whole, within the caps, before it is kept.
bool isSoundPicture(const QString& path, FileType type) {
    QImageReader reader(path, type == FileType::Jpeg ? "jpeg" : "png");
    // The format comes from the sniffed type, not from the reader looking at the content again.
    reader.setDecideFormatFromContent(false);
    // size() reads only the header, so an oversized picture is refused before any pixels are
    // decoded; 16384 by 16384 is within both side caps but, at 268,435,456 pixels, over the
    // 50,000,000 cap.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > UploadEndpoints::kMaxPictureSide ||
        size.height() > UploadEndpoints::kMaxPictureSide ||
        qint64(size.width()) * size.height() > UploadEndpoints::kMaxPicturePixels) {
        return false;
    }
    // A full decode; a truncated or broken picture gives a null image.
    return !reader.read().isNull();
}

} // namespace

// One upload's body as it arrives: the token and key first, then the file
// written straight to its temporary beside where it will be kept.
class UploadEndpoints::Sink : public LocalService::BodySink, private MultipartReader::Handler {
public:
    Sink(const UploadEndpoints& endpoints, QByteArray boundary, qint64 declaredLength)
        : endpoints_(endpoints), reader_(std::move(boundary), *this), declaredLength_(declaredLength) {}

    // LocalService::BodySink:
    std::optional<Answer> take(QByteArrayView bytes) override {
        // A refusal set by a part callback during this feed is answered before the reader's own
        // status, so the client gets, say, 401 rather than 400.
        const MultipartReader::Status status = reader_.feed(bytes);
        if (refusal_) {
            // Cleared as it is returned, so each refusal is answered once.
            return std::exchange(refusal_, std::nullopt);
        }
        // Stopped also covers a callback that returned false without a refusal, such as a field
        // over 1024 bytes or a part after the file.
        if (status == MultipartReader::Status::Failed || status == MultipartReader::Status::Stopped) {
            return httpError(400, "malformed form");
        }
        return std::nullopt;
    }

    Answer finish() override {
        // file_ is reset by every refusal, so this needs a file part that began, stayed accepted
        // and ended before the form did.
        if (reader_.status() != MultipartReader::Status::Done || !file_ || !fileEnded_) {
            return httpError(400, "malformed form");
        }
        // key_ passed the UUID shape check, so the path cannot leave the uploads folder.
        const QString path = folder_ + QLatin1Char('/') + key_;
        // Checked as written to its temporary: never under its key.
        if (!file_->commitTo(path + QStringLiteral(".check"))) {
            return httpError(500, "the file could not be written");
        }
        const bool sound = type_ == FileType::Mp4 ? isSoundVideo(path + QStringLiteral(".check"))
                                                  : isSoundPicture(path + QStringLiteral(".check"), type_);
        if (!sound) {
            QFile::remove(path + QStringLiteral(".check"));
            return httpError(415, "not a picture");
        }
        // A rename within one folder moves the checked file under its key in one step.
        if (std::rename(QFile::encodeName(path + QStringLiteral(".check")).constData(),
                        QFile::encodeName(path).constData()) != 0) {
            QFile::remove(path + QStringLiteral(".check"));
            return httpError(500, "the file could not be written");
        }
        ServiceStore* store = endpoints_.store();
        const QString contentType = type_ == FileType::Jpeg  ? QStringLiteral("image/jpeg")
                                    : type_ == FileType::Png ? QStringLiteral("image/png")
                                                             : QStringLiteral("video/mp4");
        // The key was taken in fileBegins and stays taken; only the stored file is removed here.
        if (!store || !store->uploads().markStored(key_, contentType)) {
            QFile::remove(path);
            return httpError(500, "the file could not be recorded");
        }
        Answer answer;
        // The hash covers every byte of the file part as received, in hex.
        answer.body = Json::object({{QStringLiteral("key"), key_},
                                    {QStringLiteral("hash"), QString::fromLatin1(hash_.result().toHex())}})
                          .dump();
        return answer;
    }

private:
    // A file's bytes on their way to the uploads folder, owner-only, gone
    // unless committed.
    class PendingFile {
    public:
        // QTemporaryFile fills in the X's, in the uploads folder itself, so the later renames stay
        // in one place.
        explicit PendingFile(const QString& folder) : file_(folder + QStringLiteral("/.upload-XXXXXX")) {}
        bool open() { return file_.open() && file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); }
        bool write(QByteArrayView bytes) { return file_.write(bytes.data(), bytes.size()) == bytes.size(); }
        bool commitTo(const QString& path) {
            // The Qt buffer is flushed and then fsynced, so the bytes are on disk before the file
            // appears under a new name.
            if (!file_.flush() || ::fsync(file_.handle()) != 0) {
                return false;
            }
            if (!file_.rename(path)) {
                return false;
            }
            // Without this, the QTemporaryFile would delete the renamed file when it goes; an
            // uncommitted one is still removed then.
            file_.setAutoRemove(false);
            return true;
        }

    private:
        QTemporaryFile file_;
    };

    // MultipartReader::Handler:
    bool partBegins(const QString& name, const QString& fileName) override {
        (void)fileName;
        field_.clear();
        current_ = name;
        if (name != QLatin1String("file")) {
            // A plain field is accepted only before the file begins; after that any further part
            // stops the reader.
            return !file_;
        }
        return fileBegins();
    }

    bool partData(QByteArrayView bytes) override {
        if (current_ != QLatin1String("file")) {
            // For example, 1000 bytes held plus a 100-byte chunk is 1100, past 1024, so the part
            // is refused and the form answered 400.
            if (field_.size() + bytes.size() > kMaxFieldBytes) {
                return false;
            }
            field_.append(bytes);
            return true;
        }
        if (type_ == FileType::Unknown) {
            // Only the bytes still missing are taken: with 5 held and a 100-byte chunk, 7 are
            // appended.
            sniffed_.append(bytes.first(std::min<qsizetype>(bytes.size(), kSniffBytes - sniffed_.size())));
            if (sniffed_.size() >= kSniffBytes) {
                type_ = sniff(sniffed_);
                if (!fits(type_)) {
                    return refuse(415, "not a picture");
                }
            }
        }
        written_ += bytes.size();
        // Until the type is known, the cap is the picture cap of the kind (5 MiB avatar, 10 MiB
        // task_record); 12 bytes have arrived long before either is reached.
        if (written_ > limitFor(grant_.kind, type_ == FileType::Unknown ? FileType::Jpeg : type_)) {
            return refuse(413, "too large");
        }
        hash_.addData(bytes);
        // refuse() returns false, so a failed write records a 500 and stops the reader.
        return file_->write(bytes) || refuse(500, "the file could not be written");
    }

    bool partEnds() override {
        // Fields are stored only when their part ends, and fileBegins() reads them, so token and
        // key must come before the file.
        if (current_ == QLatin1String("token")) {
            token_ = QString::fromUtf8(field_);
        } else if (current_ == QLatin1String("key")) {
            key_ = QString::fromUtf8(field_);
        } else if (current_ == QLatin1String("file")) {
            // A file under 12 bytes is sniffed here, on whatever arrived.
            if (type_ == FileType::Unknown) {
                type_ = sniff(sniffed_);
                if (!fits(type_)) {
                    return refuse(415, "not a picture");
                }
            }
            fileEnded_ = true;
        }
        return true;
    }

    bool fits(FileType type) const {
        // An avatar must be a picture; a task_record may be any known type, MP4 included.
        if (grant_.kind == QLatin1String("avatar")) {
            return type == FileType::Jpeg || type == FileType::Png;
        }
        return type != FileType::Unknown;
    }

    bool fileBegins() {
        ServiceStore* store = endpoints_.store();
        if (!store) {
            return refuse(500, "the store is unavailable");
        }
        const QString hash = tokenHash(token_);
        // An empty token is never looked up; an empty token or an unknown hash both give 401.
        const std::optional<UploadStore::Grant> grant = token_.isEmpty() ? std::nullopt : store->uploads().grant(hash);
        // expiresAt was set to the time of issue plus 3600 seconds.
        if (!grant || grant->expiresAt < endpoints_.now()) {
            return refuse(401, "bad token");
        }
        grant_ = *grant;
        // The shape is checked before takeKey, so only a UUID ever reaches the store or a path.
        if (!isKeyShaped(key_)) {
            return refuse(401, "key not issued with the token");
        }
        // For example, an avatar declared at 6 MiB is past 5 MiB plus 16 KiB and refused; an
        // absent length is 0 and passes, leaving the cap to written_.
        if (declaredLength_ > largestFor(grant_.kind) + kFormOverheadBytes) {
            return refuse(413, "too large");
        }
        // The key is marked used before any file byte is written, so it cannot be taken again even
        // if this upload then fails.
        switch (store->uploads().takeKey(hash, key_)) {
        case UploadStore::Take::Unissued:
            return refuse(401, "key not issued with the token");
        case UploadStore::Take::Used:
            return refuse(409, "key used");
        case UploadStore::Take::Taken:
            break;
        }
        folder_ = store->uploadsFolder();
        file_ = std::make_unique<PendingFile>(folder_);
        if (!file_->open()) {
            // Reset, so finish() sees no file.
            file_.reset();
            return refuse(500, "the file could not be written");
        }
        return true;
    }

    bool refuse(int status, const char* message) {
        refusal_ = httpError(status, message);
        // Dropping the pending file deletes its temporary.
        file_.reset();
        return false;
    }

    const UploadEndpoints& endpoints_;
    MultipartReader reader_;
    qint64 declaredLength_ = 0;
    QString current_;
    QByteArray field_;
    QString token_;
    QString key_;
    UploadStore::Grant grant_;
    QString folder_;
    std::unique_ptr<PendingFile> file_;
    QByteArray sniffed_;
    FileType type_ = FileType::Unknown;
    qint64 written_ = 0;
    bool fileEnded_ = false;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    std::optional<Answer> refusal_;
};

void UploadEndpoints::install(LocalService& service, std::shared_ptr<AccountEndpoints> accounts) {
    // Each route's lambda holds a copy of this shared_ptr, so the endpoints object lives as long
    // as either lambda.
    auto self = std::shared_ptr<UploadEndpoints>(new UploadEndpoints(std::move(accounts)));
    self->service_ = &service;
    service.route(kConfigPath, [self](const Request& request) { return self->config(request); },
                  LocalService::Access::SignedIn);
    service.routeStream(kUploadPath, [self](const Request& request) { return self->upload(request); });
}

ServiceStore* UploadEndpoints::store() const {
    // Null when the accounts have no store handle; callers then answer a store failure.
    return accounts_->storeHandle() ? accounts_->storeHandle()->get() : nullptr;
}

double UploadEndpoints::now() const {
    return service_->now();
}

LocalService::Answer UploadEndpoints::config(const Request& request) const {
    ServiceStore* const store = this->store();
    if (!store) {
        return refusal(AccountEndpoints::kStoreFailedCode, "系统繁忙，请稍后再试");
    }
    // 0 means the authorization header names no signed-in user.
    const quint64 userId = accounts_->userIdFor(request.header("authorization"));
    if (userId == 0) {
        return refusal(LocalService::kInvalidTokenCode, "invalid token");
    }
    const QString countText = request.formField(QStringLiteral("count"));
    bool isNumber = false;
    const int count = countText.toInt(&isNumber);
    // Text that is not a number fails isNumber; for example "0" or "51" are numbers but outside 1
    // to 50.
    if (!isNumber || count < 1 || count > kMaxCount) {
        return refusal(kBadCountCode, "count须为1到50之间的整数");
    }
    const QString kind = request.formField(QStringLiteral("resource_type"));
    if (kind != QLatin1String("avatar") && kind != QLatin1String("task_record")) {
        return refusal(AccountEndpoints::kBadParameterCode, "不支持的资源类型");
    }
    // The secret is drawn from the system random source.
    QByteArray secret(kTokenBytes, '\0');
    QRandomGenerator::system()->generate(secret.begin(), secret.end());
    const QString token =
        QString::fromLatin1(secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QStringList keys;
    Json uuids = Json::array();
    for (int i = 0; i < count; ++i) {
        keys.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces));
        uuids.append(keys.back());
    }
    const double now = this->now();
    // Only the hash is stored, with a grant that expires an hour from now; the raw token is
    // returned to the caller and kept nowhere.
    if (!store->uploads().issue(tokenHash(token), UploadStore::Grant{userId, kind, now + kTokenLifetime}, keys, now)) {
        return refusal(AccountEndpoints::kStoreFailedCode, "系统繁忙，请稍后再试");
    }
    return LocalService::envelope(LocalService::kSuccessCode, QStringLiteral("success"),
                                  Json::object({{QStringLiteral("token"), token}, {QStringLiteral("uuids"), uuids}}));
}

std::variant<LocalService::Answer, std::unique_ptr<LocalService::BodySink>>
UploadEndpoints::upload(const Request& request) const {
    if (request.method != "POST") {
        return httpError(405, "POST only");
    }
    const QByteArray boundary = MultipartReader::boundaryOf(request.header("content-type"));
    if (boundary.isEmpty()) {
        return httpError(400, "not a form");
    }
    bool known = false;
    // An absent or unreadable header leaves known false and length 0, so only the written-bytes
    // cap applies.
    const qint64 length = request.header("content-length").toLongLong(&known);
    // A first cap for the largest kind, before any of the body is read; the kind's own cap comes
    // when the token is known.
    if (known && length > kMaxVideoBytes + kFormOverheadBytes) {
        return httpError(413, "too large");
    }
    // The Sink keeps a reference to this endpoints object.
    return std::make_unique<Sink>(*this, boundary, length);
}
