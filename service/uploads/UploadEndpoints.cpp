#include "service/uploads/UploadEndpoints.h"

#include "platform/photos/VideoExport.h"
#include "platform/foundation/AtomicFile.h"
#include "service/server/Endpoint.h"
#include "service/server/MultipartReader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <QUuid>

#include <cstdio>

#include <unistd.h>

using endpoint::refusal;
using endpoint::storeFailure;
using endpoint::success;
using platform::Json;

namespace {

constexpr int kTokenBytes = 32;
// Plain fields are short; anything longer is no form of ours.
constexpr qsizetype kMaxFieldBytes = 1024;
// Enough of a file's start to tell what it is.
constexpr qsizetype kSniffBytes = 12;

LocalService::Answer httpError(int status, const char* message) {
    LocalService::Answer answer;
    answer.status = status;
    answer.body = Json::object({{QStringLiteral("error"), QString::fromUtf8(message)}}).dump();
    return answer;
}

QString tokenHash(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

const char* const kTooManyTokens = "今天上传的文件太多了，请明天再试";
const char* const kTooManyBytes = "今天上传的文件已超过每日上限，请明天再试";

// What the upload writer names its files by before they are kept under
// their keys: only a run killed midway leaves them.
const QString kPendingPrefix = QStringLiteral(".upload-");
const QString kCheckSuffix = QStringLiteral(".check");

// Keys are the service's own UUIDs: nothing else (no path) is ever looked up.
bool isKeyShaped(const QString& key) {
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
    if (start.size() >= 12 && start.mid(4, 4) == "ftyp") {
        return FileType::Mp4;
    }
    return FileType::Unknown;
}

qint64 limitFor(const QString& kind, FileType type) {
    if (kind == QLatin1String("avatar")) {
        return UploadEndpoints::kMaxAvatarBytes;
    }
    return type == FileType::Mp4 ? UploadEndpoints::kMaxVideoBytes : UploadEndpoints::kMaxTaskPhotoBytes;
}

// The most any file of the kind may take.
qint64 largestFor(const QString& kind) {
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
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > UploadEndpoints::kMaxPictureSide
        || size.height() > UploadEndpoints::kMaxPictureSide
        || qint64(size.width()) * size.height() > UploadEndpoints::kMaxPicturePixels) {
        return false;
    }
    return !reader.read().isNull();
}

// On a worker: the file written at `pending` made durable, checked whole
// under a name of its own, then kept under its key at `path`. Whatever
// fails leaves nothing behind; a sound file answers 200 with no body.
LocalService::Answer keepChecked(const QString& pending, const QString& path, FileType type) {
    const QString checked = path + kCheckSuffix;
    QFile written(pending);
    if (!written.open(QIODevice::ReadOnly) || ::fsync(written.handle()) != 0
        || std::rename(QFile::encodeName(pending).constData(), QFile::encodeName(checked).constData()) != 0) {
        QFile::remove(pending);
        return httpError(500, "the file could not be written");
    }
    written.close();
    const bool sound = type == FileType::Mp4 ? isSoundVideo(checked) : isSoundPicture(checked, type);
    if (!sound) {
        QFile::remove(checked);
        return httpError(415, "not a picture");
    }
    if (std::rename(QFile::encodeName(checked).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(checked);
        return httpError(500, "the file could not be written");
    }
    return LocalService::Answer{};
}

} // namespace

// One upload's body as it arrives: the token and key first, then the file
// written straight to its temporary beside where it will be kept.
//
// While it runs it holds its key, so that no other upload of the key runs
// beside it, and its bytes of the user's day; a sink that goes without
// storing its file (the client went, or it was refused) leaves its key free
// to be sent again. Once the body is whole, the file is synced and checked
// on the service's workers, and recorded here when that is done.
class UploadEndpoints::Sink : public LocalService::BodySink, private MultipartReader::Handler {
public:
    Sink(std::shared_ptr<UploadEndpoints> endpoints, QByteArray boundary, qint64 declaredLength)
        : endpoints_(std::move(endpoints)), reader_(std::move(boundary), *this), declaredLength_(declaredLength) {}
    ~Sink() override {
        release();
        // Handed to a check that never ran.
        if (!handedOver_.isEmpty() && !checkEnded_) {
            QFile::remove(handedOver_);
        }
    }

    // LocalService::BodySink:
    std::optional<Answer> take(QByteArrayView bytes) override {
        const MultipartReader::Status status = reader_.feed(bytes);
        if (refusal_) {
            return std::exchange(refusal_, std::nullopt);
        }
        if (status == MultipartReader::Status::Failed || status == MultipartReader::Status::Stopped) {
            return httpError(400, "malformed form");
        }
        return std::nullopt;
    }

    Answer finish() override {
        if (reader_.status() != MultipartReader::Status::Done || !file_ || !fileEnded_) {
            return httpError(400, "malformed form");
        }
        const std::optional<QString> pending = file_->handOver();
        if (!pending) {
            return httpError(500, "the file could not be written");
        }
        handedOver_ = *pending;
        Answer answer;
        answer.later = [pending = *pending, path = folder_ + QLatin1Char('/') + key_, type = type_] {
            return keepChecked(pending, path, type);
        };
        answer.then = [this](Answer checked) { return record(std::move(checked)); };
        return answer;
    }

private:
    // A file's bytes on their way to the uploads folder, owner-only, gone
    // unless committed.
    class PendingFile {
    public:
        explicit PendingFile(const QString& folder)
            : file_(folder + QLatin1Char('/') + kPendingPrefix + QStringLiteral("XXXXXX")) {}
        bool open() { return file_.open() && file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); }
        bool write(QByteArrayView bytes) { return file_.write(bytes.data(), bytes.size()) == bytes.size(); }
        // Written out and closed, for a worker to take on: its name, which
        // is no longer removed with it.
        std::optional<QString> handOver() {
            if (!file_.flush()) {
                return std::nullopt;
            }
            const QString name = file_.fileName();
            file_.setAutoRemove(false);
            file_.close();
            return name;
        }

    private:
        QTemporaryFile file_;
    };

    // The checked file kept under its key: recorded as the key's upload.
    Answer record(Answer checked) {
        checkEnded_ = true;
        if (checked.status != 200) {
            return checked;
        }
        const QString path = folder_ + QLatin1Char('/') + key_;
        ServiceStore* store = endpoints_->store();
        const QString contentType = type_ == FileType::Jpeg  ? QStringLiteral("image/jpeg")
                                    : type_ == FileType::Png ? QStringLiteral("image/png")
                                                             : QStringLiteral("video/mp4");
        if (!store || !store->uploads().markStored(key_, contentType, written_, endpoints_->now())) {
            QFile::remove(path);
            return httpError(500, "the file could not be recorded");
        }
        release();
        Answer answer;
        answer.body = Json::object({{QStringLiteral("key"), key_},
                                    {QStringLiteral("hash"), QString::fromLatin1(hash_.result().toHex())}})
                          .dump();
        return answer;
    }

    // MultipartReader::Handler:
    bool partBegins(const QString& name, const QString& fileName) override {
        (void)fileName;
        field_.clear();
        current_ = name;
        if (name != QLatin1String("file")) {
            return !file_;
        }
        return fileBegins();
    }

    bool partData(QByteArrayView bytes) override {
        if (current_ != QLatin1String("file")) {
            if (field_.size() + bytes.size() > kMaxFieldBytes) {
                return false;
            }
            field_.append(bytes);
            return true;
        }
        if (type_ == FileType::Unknown) {
            sniffed_.append(bytes.first(std::min<qsizetype>(bytes.size(), kSniffBytes - sniffed_.size())));
            if (sniffed_.size() >= kSniffBytes) {
                type_ = sniff(sniffed_);
                if (!fits(type_)) {
                    return refuse(415, "not a picture");
                }
            }
        }
        written_ += bytes.size();
        if (written_ > limitFor(grant_.kind, type_ == FileType::Unknown ? FileType::Jpeg : type_)) {
            return refuse(413, "too large");
        }
        if (written_ > reservedBytes_) {
            ServiceStore* store = endpoints_->store();
            if (!store || !endpoints_->reserve(*store, grant_.userId, written_ - reservedBytes_)) {
                return refuse(429, kTooManyBytes);
            }
            reservedBytes_ = written_;
        }
        hash_.addData(bytes);
        return file_->write(bytes) || refuse(500, "the file could not be written");
    }

    bool partEnds() override {
        if (current_ == QLatin1String("token")) {
            token_ = QString::fromUtf8(field_);
        } else if (current_ == QLatin1String("key")) {
            key_ = QString::fromUtf8(field_);
        } else if (current_ == QLatin1String("file")) {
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
        if (grant_.kind == QLatin1String("avatar")) {
            return type == FileType::Jpeg || type == FileType::Png;
        }
        return type != FileType::Unknown;
    }

    bool fileBegins() {
        ServiceStore* store = endpoints_->store();
        if (!store) {
            return refuse(500, "the store is unavailable");
        }
        const QString hash = tokenHash(token_);
        const std::optional<UploadStore::Grant> grant = token_.isEmpty() ? std::nullopt : store->uploads().grant(hash);
        if (!grant || grant->expiresAt < endpoints_->now()) {
            return refuse(401, "bad token");
        }
        grant_ = *grant;
        if (!isKeyShaped(key_)) {
            return refuse(401, "key not issued with the token");
        }
        if (declaredLength_ > largestFor(grant_.kind) + kFormOverheadBytes) {
            return refuse(413, "too large");
        }
        switch (store->uploads().takeKey(hash, key_)) {
        case UploadStore::Take::Unissued:
            return refuse(401, "key not issued with the token");
        case UploadStore::Take::Used:
            return refuse(409, "key used");
        case UploadStore::Take::Taken:
            break;
        }
        if (!endpoints_->uploading_.insert(key_).second) {
            return refuse(409, "key being uploaded");
        }
        holdsKey_ = true;
        // The day's bytes are asked for at once, from the length the form
        // announced (less the most its fields may take), before a byte of
        // the file is read; a file longer than that asks for the rest as it
        // comes.
        const qint64 announced = std::max<qint64>(declaredLength_ - kFormOverheadBytes, 1);
        if (!endpoints_->reserve(*store, grant_.userId, announced)) {
            return refuse(429, kTooManyBytes);
        }
        reservedBytes_ = announced;
        folder_ = store->uploadsFolder();
        file_ = std::make_unique<PendingFile>(folder_);
        if (!file_->open()) {
            file_.reset();
            return refuse(500, "the file could not be written");
        }
        return true;
    }

    bool refuse(int status, const char* message) {
        refusal_ = httpError(status, message);
        file_.reset();
        release();
        return false;
    }

    // Lets go of the key and of the bytes held for the upload.
    void release() {
        if (holdsKey_) {
            endpoints_->uploading_.erase(key_);
            holdsKey_ = false;
        }
        if (reservedBytes_ > 0) {
            endpoints_->unreserve(grant_.userId, reservedBytes_);
            reservedBytes_ = 0;
        }
    }

    const std::shared_ptr<UploadEndpoints> endpoints_;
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
    bool holdsKey_ = false;
    qint64 reservedBytes_ = 0;
    bool fileEnded_ = false;
    // The file's name once handed to the check, and whether the check ran.
    QString handedOver_;
    bool checkEnded_ = false;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    std::optional<Answer> refusal_;
};

std::shared_ptr<UploadEndpoints> UploadEndpoints::install(LocalService& service,
                                                          std::shared_ptr<AccountEndpoints> accounts) {
    auto self = std::shared_ptr<UploadEndpoints>(new UploadEndpoints(std::move(accounts)));
    self->service_ = &service;
    service.route(
        kConfigPath, [self](const Request& request) { return self->config(request); }, LocalService::Access::SignedIn);
    service.routeStream(kUploadPath, [self](const Request& request) { return self->upload(request); });
    return self;
}

UploadEndpoints::UploadEndpoints(std::shared_ptr<AccountEndpoints> accounts) : accounts_(std::move(accounts)) {}

UploadEndpoints::~UploadEndpoints() = default;

ServiceStore* UploadEndpoints::store() const {
    return accounts_->storeHandle() ? accounts_->storeHandle()->get() : nullptr;
}

double UploadEndpoints::now() const {
    return service_->now();
}

LocalService::Answer UploadEndpoints::config(const Request& request) const {
    ServiceStore* const store = this->store();
    // User 0: the sign-in gate could not open the store a moment ago.
    const quint64 userId = request.userId;
    if (!store || userId == 0) {
        return storeFailure();
    }
    const QString countText = request.formField(QStringLiteral("count"));
    bool isNumber = false;
    const int count = countText.toInt(&isNumber);
    if (!isNumber || count < 1 || count > kMaxCount) {
        return refusal(kBadCountCode, "count须为1到50之间的整数");
    }
    const QString kind = request.formField(QStringLiteral("resource_type"));
    if (kind != QLatin1String("avatar") && kind != QLatin1String("task_record")) {
        return refusal(AccountEndpoints::kBadParameterCode, "不支持的资源类型");
    }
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
    bool tooMany = false;
    const bool issued = store->transaction([&] {
        if (store->uploads().usageOn(userId, now).tokens >= kMaxTokensPerDay) {
            tooMany = true;
            return false;
        }
        return store->uploads().issue(tokenHash(token), UploadStore::Grant{userId, kind, now + kTokenLifetime}, keys,
                                      now);
    });
    if (tooMany) {
        return refusal(kTooManyUploadsCode, kTooManyTokens);
    }
    if (!issued) {
        return storeFailure();
    }
    return success("success", Json::object({{QStringLiteral("token"), token}, {QStringLiteral("uuids"), uuids}}));
}

std::variant<LocalService::Answer, std::unique_ptr<LocalService::BodySink>>
UploadEndpoints::upload(const Request& request) {
    if (request.method != "POST") {
        Answer refused = httpError(405, "POST only");
        refused.headers.emplace_back("Allow", "POST");
        return refused;
    }
    const QByteArray boundary = MultipartReader::boundaryOf(request.header("content-type"));
    if (boundary.isEmpty()) {
        return httpError(400, "not a form");
    }
    bool known = false;
    const qint64 length = request.header("content-length").toLongLong(&known);
    if (known && length > kMaxVideoBytes + kFormOverheadBytes) {
        return httpError(413, "too large");
    }
    return std::make_unique<Sink>(shared_from_this(), boundary, length);
}

bool UploadEndpoints::reserve(ServiceStore& store, quint64 userId, qint64 bytes) {
    qint64& underWay = reserved_[userId];
    if (store.uploads().usageOn(userId, now()).bytes + underWay + bytes > kMaxBytesPerDay) {
        if (underWay == 0) {
            reserved_.erase(userId);
        }
        return false;
    }
    underWay += bytes;
    return true;
}

void UploadEndpoints::unreserve(quint64 userId, qint64 bytes) {
    const auto found = reserved_.find(userId);
    if (found == reserved_.end()) {
        return;
    }
    found->second -= bytes;
    if (found->second <= 0) {
        reserved_.erase(found);
    }
}

void UploadEndpoints::sweepLeftovers() {
    ServiceStore* const store = this->store();
    if (!store) {
        return;
    }
    // The files being written and checked, and a file under a key with
    // nothing stored: what a kill between its rename and its record left
    // (the key is free again, and its upload sent again writes it afresh),
    // or a kill in a sweep between an upload's row and its file.
    const QDir folder(store->uploadsFolder());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(kPendingPrefix) || name.endsWith(kCheckSuffix)
            || (isKeyShaped(name) && !store->uploads().storedUpload(name))) {
            QFile::remove(folder.filePath(name));
        }
    }
}

int UploadEndpoints::sweepUnnamed(double now) {
    ServiceStore* const store = this->store();
    if (!store) {
        return 0;
    }
    // Only stored files: an upload under way has none yet. The rows go
    // first; a kill before their files went leaves files that the next
    // start finds.
    const QDir folder(store->uploadsFolder());
    const QStringList forgotten = store->uploads().forgetUnnamed(now - kUnnamedGraceSeconds).value_or(QStringList());
    for (const QString& key : forgotten) {
        QFile::remove(folder.filePath(key));
    }
    return int(forgotten.size());
}

void UploadEndpoints::startSweeping() {
    sweepLeftovers();
    sweepUnnamed(now());
    sweepTimer_ = std::make_unique<QTimer>();
    QObject::connect(sweepTimer_.get(), &QTimer::timeout, sweepTimer_.get(), [this] { sweepUnnamed(now()); });
    sweepTimer_->start(std::chrono::milliseconds(qint64(kSweepIntervalSeconds * 1000)));
}
