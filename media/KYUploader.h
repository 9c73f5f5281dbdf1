#pragma once

#include "kit/KYHttpClient.h"
#include "kit/KYOverlayHold.h"
#include "media/KYUploaderFile.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Lifetime.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class ViewController;
}

class KYUploader;

// What an upload tells the uploader's delegate, always on the main queue.
struct KYUploaderError {
    QString domain; // the service base URL
    int code = 0;   // kNoKeyCode, or the upload client's code
    QString message;
    // The upload client's own error, for a refused or broken transfer.
    std::optional<platform::Error> error;
};

class KYUploaderDelegate {
public:
    virtual ~KYUploaderDelegate() = default;
    virtual void uploadWillStart(KYUploader&, const KYUploaderFile&) {}
    virtual void uploadProgress(KYUploader&, const KYUploaderFile&, const QString& key, float percent) {}
    virtual void uploadDidSuccess(KYUploader&, const KYUploaderFile&) {}
    virtual void uploadDidError(KYUploader&, const KYUploaderFile&, const KYUploaderError&) {}
};

// Uploads pictures (and local videos) to the service's object storage.
// The service hands out credentials for one resource kind: a token and a
// batch of keys. The uploader keeps a pool of keys, refilled quietly
// whenever fewer than kRefillBelow are left after one is taken, so that
// uploads start at once; a file that finds the pool empty waits, in
// arrival order, for the next answer (with the loading overlay on the
// target while it waits, unless a request was under way already). Each key
// is taken once, from the end of the pool, also when its upload then fails.
//
// A credentials request that fails shows the service's message on the
// target and keeps the waiting files; the next file starts a new request,
// whose answer sends them all, in order. Only an upload that finds the pool
// emptied by others fails with kNoKeyCode. Pictures are encoded as JPEG off
// the main thread. An upload under way keeps the uploader alive until it
// ends; the delegate and the target are held weakly, and a gone one hears
// and shows nothing.
class KYUploader : public platform::HasLifetime, public std::enable_shared_from_this<KYUploader> {
public:
    enum Bucket : qint64 { Avatar = 0, TaskRecord = 1 };
    static constexpr int kKeysPerRequest = 12;
    static constexpr int kRefillBelow = 5;
    static constexpr double kJpegQuality = 0.8;
    static constexpr int kNoKeyCode = -1;
    static inline const QString kFetchingConfigText = QStringLiteral("正在获取配置...");
    static inline const QString kConfigFailedText = QStringLiteral("配置获取失败");
    static inline const QString kUploadFailedText = QStringLiteral("文件上传失败");

    // Starts a quiet credentials request at once.
    static std::shared_ptr<KYUploader> initWithBucket(qint64 bucket, std::weak_ptr<KYUploaderDelegate> delegate);
    ~KYUploader();

    // Each returns the file's taskID.
    QString uploadImage(const platform::Image& image);
    QString uploadVideo(const QString& path);
    void uploadFile(const std::shared_ptr<KYUploaderFile>& file);
    void getUploadConfig(bool showsOverlay);
    // The last key of the pool; nothing when it is empty.
    std::optional<QString> popUUID();
    void upload(const std::shared_ptr<KYUploaderFile>& file);
    // Stops every upload under way at its next piece; the next upload that
    // starts clears it again.
    void cancelUpload() { cancelSignal_ = true; }

    qint64 bucket() const { return bucket_; }
    // Kinds other than Avatar and TaskRecord leave the name as it was.
    void setBucket(qint64 bucket);
    // "avatar", "task_record", or empty: then the request names no kind.
    QString bucketName() const { return bucketName_; }
    void setDelegate(std::weak_ptr<KYUploaderDelegate> delegate) { delegate_ = std::move(delegate); }
    void setTarget(const std::shared_ptr<platform::ViewController>& target);
    // The screen given, or else the visible screen at the first use.
    std::shared_ptr<platform::ViewController> target();

    bool isFetchingConfig() const { return fetchingConfig_; }
    // Files waiting for keys, in order.
    const std::deque<std::shared_ptr<KYUploaderFile>>& toUploadFiles() const { return toUploadFiles_; }
    const QStringList& uuids() const { return uuids_; }

private:
    KYUploader() = default;
    void configAnswered(bool showsOverlay, const platform::Json& answer);
    void configFailed(bool showsOverlay, const std::optional<QString>& message);
    void transfer(const std::shared_ptr<KYUploaderFile>& file, const QString& key, const QByteArray& jpeg);
    void fail(const std::shared_ptr<KYUploaderFile>& file, KYUploaderError error);

    qint64 bucket_ = Avatar;
    QString bucketName_;
    std::weak_ptr<KYUploaderDelegate> delegate_;
    std::weak_ptr<platform::ViewController> target_;
    bool targetResolved_ = false;
    bool fetchingConfig_ = false;
    std::deque<std::shared_ptr<KYUploaderFile>> toUploadFiles_;
    // A secret: never logged, shown or put in an error.
    QString token_;
    QStringList uuids_;
    bool cancelSignal_ = false;
    std::vector<KYHttpClient::DataTask> configRequests_;
    // The target's overlay while files wait for the keys asked for.
    std::optional<KYOverlayHold> configOverlay_;
    // Uploads under way, by taskID.
    std::map<QString, platform::Subscription> transfers_;
};
