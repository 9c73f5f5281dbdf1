/*
 * Uploads one payload, either a byte array or a file on disk, as a multipart form POSTed through
 * HttpClient. putData and putFile each build a Form and pass it to send. The Form holds a random
 * boundary, a head with the token, key, "x:" fields and file part header, and a closing tail. send
 * wraps the completion in a shared Upload and issues the request. A payload is streamed by a
 * FormDevice that openBody builds anew on each call. The returned Subscription and the cancel and
 * response paths all end in Upload::finish, so the completion runs at most once.
 */
#include "platform/net/ObjectStorageClient.h"

#include "platform/foundation/Scheduler.h"
#include "platform/net/HttpClient.h"

#include <QFile>
#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

namespace platform::net {

namespace {

// The form's fields and part header, the file's bytes, the closing
// delimiter: read as one body without copying the file's bytes together.
class FormDevice : public QIODevice {
public:
    // middle_ is fixed here, from the file's size when it is opened or from the byte array's
    // length, so size() does not change while the body is read.
    FormDevice(QByteArray head, std::unique_ptr<QIODevice> file, QByteArray data, QByteArray tail)
        : head_(std::move(head)), file_(std::move(file)), data_(std::move(data)), tail_(std::move(tail)) {
        middle_ = file_ ? file_->size() : data_.size();
    }

    // Random access within [0, size()] lets a reader rewind the whole body with reset().
    bool isSequential() const override { return false; }
    qint64 size() const override { return head_.size() + middle_ + tail_.size(); }
    bool seek(qint64 position) override {
        if (position < 0 || position > size()) {
            return false;
        }
        return QIODevice::seek(position);
    }
    bool reset() override { return seek(0); }
    bool atEnd() const override { return pos() >= size(); }

protected:
    // Walks head, middle and tail from pos(), copying as much of each as fits. Example: head 100,
    // middle 1000, tail 40, pos 90, max 50 copies 10 head bytes, then 40 middle bytes from offset
    // 0.
    qint64 readData(char* out, qint64 max) override {
        qint64 done = 0;
        qint64 at = pos();
        while (done < max && at < size()) {
            qint64 got = 0;
            if (at < head_.size()) {
                got = std::min<qint64>(max - done, head_.size() - at);
                std::copy_n(head_.constData() + at, got, out + done);
            } else if (at < head_.size() + middle_) {
                const qint64 offset = at - head_.size();
                const qint64 want = std::min<qint64>(max - done, middle_ - offset);
                if (file_) {
                    // The file is seeked on every pass because the device's own position, not the
                    // file's, decides which bytes come next.
                    if (!file_->seek(offset)) {
                        // A failed read returns the bytes already copied; it returns -1 only when
                        // nothing was copied.
                        return done > 0 ? done : -1;
                    }
                    got = file_->read(out + done, want);
                    if (got <= 0) {
                        return done > 0 ? done : -1;
                    }
                } else {
                    got = want;
                    std::copy_n(data_.constData() + offset, got, out + done);
                }
            } else {
                const qint64 offset = at - head_.size() - middle_;
                got = std::min<qint64>(max - done, tail_.size() - offset);
                std::copy_n(tail_.constData() + offset, got, out + done);
            }
            done += got;
            at += got;
        }
        return done;
    }
    // The body is read-only; every write fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray head_;
    std::unique_ptr<QIODevice> file_;
    QByteArray data_;
    QByteArray tail_;
    qint64 middle_ = 0;
};

// 18 random bytes become 36 hex digits after a fixed prefix, so the boundary is unlikely to appear
// inside the payload.
QByteArray newBoundary() {
    QByteArray random(18, '\0');
    QRandomGenerator::global()->generate(random.begin(), random.end());
    return "----kylum" + random.toHex();
}

// Quotes are the one character a form name or file name must not carry.
QByteArray quoted(const QString& text) {
    // Percent-encoding the quote, CR and LF keeps a name from closing the quoted string or ending
    // the header line.
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

} // namespace

// head and tail frame the payload, which is taken from path when it is set and from data
// otherwise.
struct ObjectStorageClient::Form {
    QByteArray boundary;
    QByteArray head;
    QByteArray tail;
    // One of the two.
    QString path;
    QByteArray data;
};

ObjectStorageClient::ObjectStorageClient(QUrl uploadUrl, HttpClient* http)
    : uploadUrl_(std::move(uploadUrl)), http_(http ? http : &HttpClient::shared()) {}

namespace {

// Fields go out in a fixed order: token, key, then the "x:" params in their given order, with
// every other param dropped. The file part comes last, named by the key and typed by mimeType.
QByteArray formHead(const QByteArray& boundary, const QString& key, const QString& token,
                    const ObjectUploadOptions& options) {
    QByteArray head;
    const auto field = [&](const QString& name, const QString& value) {
        head += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(name) + "\r\n\r\n"
                + value.toUtf8() + "\r\n";
    };
    field(QStringLiteral("token"), token);
    field(QStringLiteral("key"), key);
    for (const auto& [name, value] : options.params) {
        if (name.startsWith(QLatin1String("x:"))) {
            field(name, value);
        }
    }
    head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=" + quoted(key)
            + "\r\nContent-Type: " + options.mimeType.toUtf8() + "\r\n\r\n";
    return head;
}

} // namespace

Subscription ObjectStorageClient::putData(const QByteArray& data, const QString& key, const QString& token,
                                          ObjectUploadOptions options, Completion completion) {
    Form form;
    form.boundary = newBoundary();
    form.head = formHead(form.boundary, key, token, options);
    // The leading CRLF ends the file part's bytes before the closing delimiter.
    form.tail = "\r\n--" + form.boundary + "--\r\n";
    form.data = data;
    return send(std::move(form), key, std::move(options), std::move(completion));
}

Subscription ObjectStorageClient::putFile(const QString& path, const QString& key, const QString& token,
                                          ObjectUploadOptions options, Completion completion) {
    Form form;
    form.boundary = newBoundary();
    form.head = formHead(form.boundary, key, token, options);
    form.tail = "\r\n--" + form.boundary + "--\r\n";
    form.path = path;
    return send(std::move(form), key, std::move(options), std::move(completion));
}

namespace {

// One upload under way: its request, and the completion until it ran.
struct Upload {
    ObjectStorageClient::Completion completion;
    Subscription request;
    QString key;

    // The request is released before the completion is cleared, and std::exchange nulls it, so a
    // second finish, from a cancel racing a response, calls nothing.
    void finish(const ObjectUploadInfo& info, const Json& answer) {
        request.release();
        if (auto done = std::exchange(completion, nullptr)) {
            done(info, key, answer);
        }
    }
};

} // namespace

Subscription ObjectStorageClient::send(Form form, const QString& key, ObjectUploadOptions options,
                                       Completion completion) {
    // Only the returned Subscription's closure holds the Upload strongly. The cancel, progress and
    // response callbacks hold weak references and do nothing once the Upload is gone.
    auto upload = std::make_shared<Upload>();
    upload->completion = std::move(completion);
    upload->key = key;
    std::weak_ptr<Upload> weak = upload;

    // Returns early if the completion already ran or the caller cleared it. Otherwise it reports
    // kCancelled with an empty answer.
    const auto cancelled = [weak] {
        auto upload = weak.lock();
        if (!upload || !upload->completion) {
            return;
        }
        // Scheduled, never inside the network's own signal.
        upload->request.reset();
        ObjectUploadInfo info;
        info.error = Error{ObjectStorageClient::kErrorDomain, ObjectStorageClient::kCancelled,
                           QStringLiteral("the upload was cancelled")};
        upload->finish(info, Json());
    };
    // Cancelled before starting: no request is made, and the cancellation arrives on a later
    // main-queue turn, never inside putData or putFile.
    if (options.isCancelled && options.isCancelled()) {
        Scheduler::main().async(cancelled);
        return Subscription([upload] { upload->completion = nullptr; });
    }

    HttpRequest request;
    request.method = "POST";
    request.url = uploadUrl_;
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + form.boundary);
    // An upload's time is its body's, not a fixed bound.
    request.timeoutSeconds = 0;
    request.parsesJson = true;
    request.maxBodyBytes = 64 * 1024;
    // With a payload, the body is built on demand; each openBody call reopens the file and returns
    // null if it cannot. Empty data with no path sends head and tail alone, an empty file part.
    if (!form.path.isEmpty() || !form.data.isEmpty()) {
        request.openBody = [form = std::move(form)]() -> std::unique_ptr<QIODevice> {
            std::unique_ptr<QIODevice> file;
            if (!form.path.isEmpty()) {
                auto opened = std::make_unique<QFile>(form.path);
                if (!opened->open(QIODevice::ReadOnly)) {
                    return nullptr;
                }
                file = std::move(opened);
            }
            auto device = std::make_unique<FormDevice>(form.head, std::move(file), form.data, form.tail);
            device->open(QIODevice::ReadOnly);
            return device;
        };
    } else {
        request.body = form.head + form.tail;
    }
    // Cancellation is checked at each progress report. The fraction is sent over expected, e.g.
    // 512 of 2048 gives 0.25, and is 0 while the total is unknown.
    request.uploadProgress = [weak, key, progress = options.progress, isCancelled = options.isCancelled,
                              cancelled](const HttpProgress& sent) {
        if (isCancelled && isCancelled()) {
            cancelled();
            return;
        }
        if (progress && weak.lock()) {
            progress(key, sent.expected > 0 ? double(sent.received) / double(sent.expected) : 0.0);
        }
    };
    // A transport error passes through as it is. Otherwise the JSON is kept even on refusal: a
    // non-2xx status becomes the error code, and a 2xx answer without a non-empty "key" becomes
    // kBadAnswer.
    upload->request = http_->send(request, [weak](const HttpResponse& response) {
        auto upload = weak.lock();
        if (!upload) {
            return;
        }
        ObjectUploadInfo info;
        info.statusCode = response.status;
        Json answer;
        if (response.error) {
            info.error = response.error;
        } else {
            const Result<Json> parsed = response.json();
            answer = parsed ? *parsed : Json();
            if (response.status < 200 || response.status >= 300) {
                info.error = Error{ObjectStorageClient::kErrorDomain, response.status,
                                   QStringLiteral("the storage refused the upload (HTTP %1)").arg(response.status)};
            } else if (!answer.isObject() || answer["key"].stringValue().isEmpty()) {
                info.error = Error{ObjectStorageClient::kErrorDomain, ObjectStorageClient::kBadAnswer,
                                   QStringLiteral("the storage's answer could not be read")};
            }
        }
        upload->finish(info, answer);
    });
    // The completion is cleared before the request is reset, so nothing the reset triggers can
    // still run it.
    return Subscription([upload] {
        upload->completion = nullptr;
        upload->request.reset();
    });
}

} // namespace platform::net
