#pragma once

#include "service/AccountEndpoints.h"
#include "service/LocalService.h"
#include "service/ServiceStoreHandle.h"

#include <QString>

#include <memory>

// Uploads to the service's object storage. "/api/common/upload_config"
// (signed in) hands out a token for one resource kind, valid for an hour
// and bound to the user, with a batch of keys issued with it; the token is
// kept only as its SHA-256. The storage's upload address takes the usual
// multipart form "token", "key", "file" (in that order): a token it knows,
// a key issued with that token and never taken, and a file of the kind's
// type within the kind's limit. The file is written (0600, atomically) in
// the store's uploads folder under its key, and answered {"key", "hash"};
// refusals are HTTP errors: 400 a malformed form, 401 the token (or a key
// not issued with it), 409 a key taken before, 413 too large, 415 not a
// picture (or video) of the kind.
//
// A body is read as it arrives and never held whole: a declared length
// past the largest limit is refused before any of it is read, a file
// past its kind's limit as soon as it passes it.
class UploadEndpoints {
public:
    static inline const QString kConfigPath = QStringLiteral("/api/common/upload_config");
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

    // Routes both on the service over the accounts' store.
    static void install(LocalService& service, std::shared_ptr<AccountEndpoints> accounts);

private:
    class Sink;
    using Request = LocalService::Request;
    using Answer = LocalService::Answer;

    explicit UploadEndpoints(std::shared_ptr<AccountEndpoints> accounts) : accounts_(std::move(accounts)) {}
    ServiceStore* store() const;
    Answer config(const Request& request) const;
    std::variant<Answer, std::unique_ptr<LocalService::BodySink>> upload(const Request& request) const;

    std::shared_ptr<AccountEndpoints> accounts_;
    double now() const;
    const LocalService* service_ = nullptr;
};
