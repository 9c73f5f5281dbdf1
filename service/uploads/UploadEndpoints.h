#pragma once

#include "api/KYEndpoints.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStoreHandle.h"

#include <QString>

#include <map>
#include <memory>
#include <set>

class QTimer;

// Uploads to the service's object storage. "/api/common/upload_config"
// (signed in) hands out a token for one resource kind, valid for an hour
// and bound to the user, with a batch of keys issued with it; the token is
// kept only as its SHA-256. The storage's upload address takes the usual
// multipart form "token", "key", "file" (in that order): a token it knows,
// a key issued with that token whose file is not stored yet, and a file of
// the kind's type within the kind's limit. The file is written (0600,
// atomically) in the store's uploads folder under its key, and answered
// {"key", "hash"}; refusals are HTTP errors: 400 a malformed form, 401 the
// token (or a key not issued with it), 409 a key whose file is stored (or
// being uploaded right now), 413 too large, 415 not a picture (or video) of
// the kind, 429 past the user's bytes of the day.
//
// A body is read as it arrives and never held whole: a declared length
// past the largest limit is refused before any of it is read, a file
// past its kind's limit as soon as it passes it. An upload cut off before
// its file was stored leaves nothing, and its key may be sent again.
//
// No user fills the disk: a day (China's, by the service's clock) gives
// each user kMaxTokensPerDay tokens and kMaxBytesPerDay bytes stored, far
// past what a family uploads and soon reached by a script; and a stored
// file that nothing names (no profile, record or message) is deleted
// kUnnamedGraceSeconds after it was stored, by a sweep at the service's
// start and every kSweepIntervalSeconds after.
class UploadEndpoints : public std::enable_shared_from_this<UploadEndpoints> {
public:
    static inline const QString kConfigPath = QString::fromLatin1(api::uploadConfig.path);
    static inline const QString kUploadPath = QStringLiteral("/upload");
    static constexpr int kMaxCount = 50;
    static constexpr double kTokenLifetime = 60 * 60;
    static constexpr qint64 kMaxAvatarBytes = 5 * 1024 * 1024;
    static constexpr qint64 kMaxTaskPhotoBytes = 10 * 1024 * 1024;
    static constexpr qint64 kMaxVideoBytes = 100 * 1024 * 1024;
    // What a form may add around its file: the fields and part headers.
    static constexpr qint64 kFormOverheadBytes = 16 * 1024;
    // Pictures are decoded to be checked: none larger than this.
    static constexpr qint64 kMaxPicturePixels = 50'000'000;
    static constexpr int kMaxPictureSide = 16384;
    static constexpr int kBadCountCode = AccountEndpoints::kBadParameterCode;

    // A family uploads a few photos and short videos a day, a dozen keys
    // to a token: these are met only by someone filling the disk.
    static constexpr int kMaxTokensPerDay = 50;
    static constexpr qint64 kMaxBytesPerDay = 1024LL * 1024 * 1024;
    // The envelope code of a token refused past the day's tokens.
    static constexpr int kTooManyUploadsCode = 100401;
    // Long enough for the form an upload was made for to be sent.
    static constexpr double kUnnamedGraceSeconds = 24 * 60 * 60;
    static constexpr double kSweepIntervalSeconds = 60 * 60;

    // Routes both on the service over the accounts' store.
    static std::shared_ptr<UploadEndpoints> install(LocalService& service, std::shared_ptr<AccountEndpoints> accounts);
    ~UploadEndpoints();

    // What a run killed midway through uploads left in the uploads folder:
    // the files being written and checked, and files under keys with
    // nothing stored. Only as the service starts, before it serves: no
    // upload is under way then.
    void sweepLeftovers();
    // Deletes the stored uploads nothing names that were stored more than
    // kUnnamedGraceSeconds before `now`: their rows and their files; how
    // many. An upload under way has no stored file to lose.
    int sweepUnnamed(double now);
    // sweepLeftovers() and sweepUnnamed() now, then sweepUnnamed() every
    // kSweepIntervalSeconds on the calling thread's event loop, for as long
    // as the endpoints live.
    void startSweeping();

    // How many uploads are being received now.
    int uploadsUnderWay() const { return int(uploading_.size()); }

private:
    class Sink;
    using Request = LocalService::Request;
    using Answer = LocalService::Answer;

    explicit UploadEndpoints(std::shared_ptr<AccountEndpoints> accounts);
    ServiceStore* store() const;
    Answer config(const Request& request) const;
    std::variant<Answer, std::unique_ptr<LocalService::BodySink>> upload(const Request& request);
    // Holds `bytes` more of the user's day for an upload under way; false
    // when the day's bytes, those stored and those under way, would pass
    // kMaxBytesPerDay.
    bool reserve(ServiceStore& store, quint64 userId, qint64 bytes);
    void unreserve(quint64 userId, qint64 bytes);

    std::shared_ptr<AccountEndpoints> accounts_;
    double now() const;
    const LocalService* service_ = nullptr;
    // The keys being uploaded now: one upload of a key at a time.
    std::set<QString> uploading_;
    // Each user's bytes of the uploads under way.
    std::map<quint64, qint64> reserved_;
    std::unique_ptr<QTimer> sweepTimer_;
};
