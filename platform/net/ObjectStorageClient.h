#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform::net {

class HttpClient;

// What one upload may add to the client's defaults.
struct ObjectUploadOptions {
    // The file part's content type.
    QString mimeType = QStringLiteral("application/octet-stream");
    // Extra form fields, sent before the file; only names beginning "x:"
    // are sent (the storage keeps them with the file).
    std::vector<std::pair<QString, QString>> params;
    // (key, fraction of the body sent), on the main queue.
    std::function<void(const QString& key, double fraction)> progress;
    // Asked on the main queue between pieces of the body; true stops the
    // upload and ends it with kCancelled.
    std::function<bool()> isCancelled;
};

// How an upload ended.
struct ObjectUploadInfo {
    // The HTTP status; 0 when no answer came.
    int statusCode = 0;
    // Set unless the storage kept the file: the HTTP status as the code
    // (kErrorDomain), the transport's failure (HttpClient's domain and
    // codes), or kCancelled. Its text never quotes the token.
    std::optional<Error> error;

    bool isOK() const { return !error && statusCode >= 200 && statusCode < 300; }
};

// Uploads to the object storage: one file under a key with an upload
// token, as the usual multipart form ("token", "key", the extra fields,
// then "file") POSTed to the storage's upload address over the platform's
// HTTP client, streamed rather than copied. The token is a secret: it goes
// in the body only, and nothing here logs or repeats it.
class ObjectStorageClient {
public:
    static inline const QString kErrorDomain = QStringLiteral("ObjectStorage");
    static constexpr int kCancelled = -2;
    static constexpr int kBadAnswer = -3;

    // (how it ended, the key, the storage's answer: {"key", "hash"}, or
    // the refusal's JSON when it sent one). Runs once, on the main queue.
    using Completion = std::function<void(const ObjectUploadInfo& info, const QString& key, const Json& answer)>;

    // Uploads to `uploadUrl` through `http` (the shared client by default).
    explicit ObjectStorageClient(QUrl uploadUrl, HttpClient* http = nullptr);

    // Main thread only. The returned Subscription ends the upload when
    // reset (the completion then does not run).
    [[nodiscard]] Subscription putData(const QByteArray& data, const QString& key, const QString& token,
                                       ObjectUploadOptions options, Completion completion);
    // The file at `path`, read as it is sent.
    [[nodiscard]] Subscription putFile(const QString& path, const QString& key, const QString& token,
                                       ObjectUploadOptions options, Completion completion);

private:
    struct Form;
    Subscription send(Form form, const QString& key, ObjectUploadOptions options, Completion completion);

    QUrl uploadUrl_;
    HttpClient* http_;
};

} // namespace platform::net
