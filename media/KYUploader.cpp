/*
 * Sends each file either at once, with a key taken from the pool, or after a credentials request,
 * by parking it in toUploadFiles_. getUploadConfig asks for a token and keys, and configAnswered
 * or configFailed ends the request and clears fetchingConfig_; an answer then feeds every waiting
 * file back through uploadFile. upload posts uploadWillStart, encodes a picture in the background
 * and hands the bytes or the video path to transfer. transfer starts the object-storage put and
 * keeps its subscription in transfers_ under the file's taskID until completion reports to the
 * delegate.
 */
#include "media/KYUploader.h"

#include "kit/KYOutcome.h"
#include "kit/KYRequest.h"
#include "kit/NSURLKYAdditions.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/ObjectStorageClient.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/NavigationController.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cassert>

using platform::Json;
using platform::ViewController;

namespace {

// The screen on top of the root container's navigation stack, or one
// presented over it.
std::shared_ptr<ViewController> visibleScreen() {
    // No key window, or a window without a root controller, gives a null screen.
    platform::Window* window = platform::Window::keyWindow();
    std::shared_ptr<ViewController> screen = window ? window->rootViewController() : nullptr;
    // Each pass goes one level deeper: a presented screen first, then a navigation stack's top,
    // then the last child that is a navigation stack. The cap of 32 levels ends the walk even if
    // the links form a cycle.
    for (int depth = 0; screen && depth < 32; ++depth) {
        if (auto presented = screen->presentedViewController()) {
            screen = presented;
        } else if (auto stack = std::dynamic_pointer_cast<platform::NavigationController>(screen)) {
            auto top = stack->topViewController();
            if (!top) {
                break;
            }
            screen = top;
        } else {
            const auto& children = screen->childViewControllers();
            const auto child = std::find_if(children.rbegin(), children.rend(), [](const auto& each) {
                return std::dynamic_pointer_cast<platform::NavigationController>(each) != nullptr;
            });
            if (child == children.rend()) {
                break;
            }
            screen = *child;
        }
    }
    return screen;
}

// The quality is 0.8 scaled to Qt's 0–100 range, so 80.
QByteArray jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", int(KYUploader::kJpegQuality * 100));
    return bytes;
}

} // namespace

std::shared_ptr<KYUploader> KYUploader::initWithBucket(qint64 bucket, std::weak_ptr<KYUploaderDelegate> delegate) {
    std::shared_ptr<KYUploader> uploader(new KYUploader());
    // The name starts empty, so a bucket other than Avatar or TaskRecord sends a request that
    // names no resource kind.
    uploader->bucketName_.clear();
    uploader->setBucket(bucket);
    uploader->delegate_ = std::move(delegate);
    // This first request is quiet and shows no overlay, so the pool fills before any file arrives.
    uploader->getUploadConfig(false);
    return uploader;
}

KYUploader::~KYUploader() = default;

void KYUploader::setBucket(qint64 bucket) {
    bucket_ = bucket;
    if (bucket == Avatar) {
        bucketName_ = QStringLiteral("avatar");
    } else if (bucket == TaskRecord) {
        bucketName_ = QStringLiteral("task_record");
    }
}

void KYUploader::setTarget(const std::shared_ptr<ViewController>& target) {
    target_ = target;
    targetResolved_ = true;
}

std::shared_ptr<ViewController> KYUploader::target() {
    // The visible screen is looked up only once. If it is null then, or goes away later, target()
    // returns null from then on until setTarget is called.
    if (!targetResolved_) {
        target_ = visibleScreen();
        targetResolved_ = true;
    }
    return target_.lock();
}

QString KYUploader::uploadImage(const platform::Image& image) {
    auto file = KYUploaderFile::image(image);
    uploadFile(file);
    return file->taskID;
}

QString KYUploader::uploadVideo(const QString& path) {
    auto file = KYUploaderFile::video(path);
    uploadFile(file);
    return file->taskID;
}

void KYUploader::uploadFile(const std::shared_ptr<KYUploaderFile>& file) {
    assert(file);
    const auto queued = std::find(toUploadFiles_.begin(), toUploadFiles_.end(), file);
    // With keys in the pool the file goes out now. It leaves the queue if it was waiting there,
    // which is the case when configAnswered replays the queue.
    if (!uuids_.isEmpty()) {
        if (queued != toUploadFiles_.end()) {
            toUploadFiles_.erase(queued);
        }
        upload(file);
        return;
    }
    // With no keys, a file already waiting is not queued twice. Only the first waiting file, while
    // no request runs, starts one with the overlay. Example: two files on an empty pool give one
    // request and two queued files.
    if (queued == toUploadFiles_.end()) {
        toUploadFiles_.push_back(file);
    }
    if (!fetchingConfig_) {
        getUploadConfig(true);
    }
}

void KYUploader::getUploadConfig(bool showsOverlay) {
    if (showsOverlay) {
        if (auto screen = target()) {
            configOverlay_.emplace(screen);
        }
    }
    fetchingConfig_ = true;
    Json parameters = Json::object({{QStringLiteral("count"), kKeysPerRequest}});
    if (!bucketName_.isEmpty()) {
        parameters.set(QStringLiteral("resource_type"), bucketName_);
    }
    // Finished requests are dropped here so the list holds only running ones.
    std::erase_if(configRequests_, [](const KYHttpClient::DataTask& task) { return !task.isRunning(); });
    // The callbacks hold the uploader weakly, so an answer that comes after it is gone is ignored.
    const std::weak_ptr<KYUploader> weak = weak_from_this();
    configRequests_.push_back(KYRequest::send(
        api::uploadConfig, parameters,
        [weak, showsOverlay](const Json& answer) {
            if (auto self = weak.lock()) {
                self->configAnswered(showsOverlay, answer);
            }
        },
        [weak, showsOverlay](const KYRequest::Failure& failure) {
            // The API client announces a transport failure itself.
            if (auto self = weak.lock()) {
                self->configFailed(showsOverlay, failure.message);
            }
        }));
}

void KYUploader::configAnswered(bool showsOverlay, const Json& answer) {
    if (showsOverlay) {
        configOverlay_.reset();
    }
    fetchingConfig_ = false;
    // Each answer replaces the token. Its keys are appended to the pool, skipping non-string and
    // empty entries.
    token_ = answer[QStringLiteral("token")].stringValue();
    answer[QStringLiteral("uuids")].forEach([this](const Json& key) {
        if (key.isString() && !key.stringValue().isEmpty()) {
            uuids_.push_back(key.stringValue());
        }
    });
    // This is a copy, because uploadFile erases from toUploadFiles_ while the loop runs. Example:
    // with 12 keys and 3 waiting files, they take 3 keys in order and 9 remain.
    const auto waiting = toUploadFiles_;
    for (const auto& file : waiting) {
        uploadFile(file);
    }
}

void KYUploader::configFailed(bool showsOverlay, const std::optional<QString>& message) {
    if (showsOverlay) {
        configOverlay_.reset();
    }
    fetchingConfig_ = false;
    if (const auto screen = target(); message && screen) {
        KYOutcome::error(*message).show(*screen);
    }
    // The waiting files stay queued: the next file asks afresh, and its
    // answer sends them all, in order.
}

std::optional<QString> KYUploader::popUUID() {
    if (uuids_.isEmpty()) {
        return std::nullopt;
    }
    // The key is removed before use, so it is spent even if its upload fails.
    QString key = uuids_.takeLast();
    // Example: with 5 keys, taking one leaves 4, which is below kRefillBelow, so a quiet request
    // starts. A pool of 6 drops to 5 and asks for nothing.
    if (uuids_.size() < kRefillBelow) {
        getUploadConfig(false);
    }
    return key;
}

void KYUploader::fail(const std::shared_ptr<KYUploaderFile>& file, KYUploaderError error) {
    // The file and the error are delivered on the main queue. The strong capture keeps the
    // uploader alive until the delegate hears.
    platform::Scheduler::main().async([self = shared_from_this(), file, error = std::move(error)] {
        if (auto delegate = self->delegate_.lock()) {
            delegate->uploadDidError(*self, *file, error);
        }
    });
}

void KYUploader::upload(const std::shared_ptr<KYUploaderFile>& file) {
    const std::optional<QString> key = popUUID();
    file->UUID = key.value_or(QString());
    // An empty pool fails at once with kNoKeyCode. The file's UUID is left empty.
    if (!key) {
        fail(file, KYUploaderError{NSURLKYAdditions::serviceBaseURL(), kNoKeyCode, kConfigFailedText, std::nullopt});
        return;
    }
    auto self = shared_from_this();
    // Posted rather than called directly, so uploadWillStart arrives after upload has returned.
    platform::Scheduler::main().async([self, file] {
        if (auto delegate = self->delegate_.lock()) {
            delegate->uploadWillStart(*self, *file);
        }
    });
    // Clearing the flag here means a cancelUpload made earlier does not stop this upload.
    cancelSignal_ = false;
    // A video is sent from its path, so it has no JPEG bytes to encode.
    if (file->fileType != KYUploaderFile::FileType::Image) {
        transfer(file, *key, QByteArray());
        return;
    }
    // Encoding a photo takes long enough to stall a frame: off the main thread.
    const QImage bitmap = file->imageData.bitmap();
    // The bitmap is copied into the background task. Its completion keeps the uploader alive until
    // transfer starts.
    platform::Scheduler::main().background<QByteArray>(
        [bitmap] { return jpegOf(bitmap); }, platform::noOwner,
        [self, file, key = *key](QByteArray jpeg) { self->transfer(file, key, jpeg); });
}

void KYUploader::transfer(const std::shared_ptr<KYUploaderFile>& file, const QString& key, const QByteArray& jpeg) {
    platform::net::ObjectUploadOptions options;
    const std::weak_ptr<KYUploader> weak = weak_from_this();
    // Progress holds the uploader weakly and so does not extend its life. The completion below
    // holds it strongly.
    options.progress = [weak, file](const QString& uploadKey, double fraction) {
        auto self = weak.lock();
        auto delegate = self ? self->delegate_.lock() : nullptr;
        if (delegate) {
            delegate->uploadProgress(*self, *file, uploadKey, float(fraction));
        }
    };
    options.isCancelled = [weak] {
        auto self = weak.lock();
        return !self || self->cancelSignal_;
    };
    // The uploader stays until its upload ends.
    auto completion = [self = shared_from_this(), file](const platform::net::ObjectUploadInfo& info, const QString&,
                                                        const Json&) {
        // Removing the entry ends the tracking of this upload. It happens even when no delegate is
        // left to hear.
        self->transfers_.erase(file->taskID);
        auto delegate = self->delegate_.lock();
        if (!delegate) {
            return;
        }
        if (info.isOK()) {
            delegate->uploadDidSuccess(*self, *file);
        } else {
            // The code is the client's own error code when there is one, and otherwise the HTTP
            // status.
            delegate->uploadDidError(*self, *file,
                                     KYUploaderError{NSURLKYAdditions::serviceBaseURL(),
                                                     info.error ? info.error->code : info.statusCode, kUploadFailedText,
                                                     info.error});
        }
    };
    platform::net::ObjectStorageClient client{QUrl(NSURLKYAdditions::uploadURL())};
    // The returned subscription is stored under the file's taskID until the completion erases it.
    transfers_[file->taskID] =
        file->fileType == KYUploaderFile::FileType::Image
            ? client.putData(jpeg, key, token_, std::move(options), std::move(completion))
            : client.putFile(file->videoPath, key, token_, std::move(options), std::move(completion));
}
