/*
 * Builds share messages, keeps the process-wide share client, and implements LocalShareClient,
 * which writes each share into an outbox folder in place of a social app. share() checks the
 * platform number and the installed flags, then delivers at once or first downloads an http(s)
 * picture into the outbox. Delivery runs the static deliver() on a background thread, and its
 * outcome returns through a report lambda that logs and posts the completion to the main queue.
 * Pending downloads sit in fetches_ under their share id until their callback has run.
 */
#include "platform/services/ShareClient.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TextUtil.h"
#include "platform/net/HttpClient.h"

#include <QBuffer>
#include <QFile>
#include <QtDebug>

namespace platform {

namespace {

std::shared_ptr<ShareClient>& installedShareClient() {
    static std::shared_ptr<ShareClient> client;
    return client;
}

Error shareError(int code, const QString& message) {
    return Error{ShareClient::kErrorDomain, code, message};
}

// Text falls out of the switch to the shared return below, so a value outside the three
// enumerators also names itself "text".
const char* kindName(ShareMessage::Kind kind) {
    switch (kind) {
    case ShareMessage::Kind::WebPage:
        return "webpage";
    case ShareMessage::Kind::Image:
        return "image";
    case ShareMessage::Kind::Text:
        break;
    }
    return "text";
}

} // namespace

// Each factory fills only the fields its kind uses; deliver() reads text for Text and title,
// description and url for the other kinds.
ShareMessage ShareMessage::withText(const QString& text) {
    ShareMessage message;
    message.kind = Kind::Text;
    message.text = text;
    return message;
}

ShareMessage ShareMessage::webPage(const QString& title, const QString& description, SharePicture thumbnail,
                                   const QString& url) {
    ShareMessage message;
    message.kind = Kind::WebPage;
    message.title = title;
    message.description = description;
    message.thumbnail = std::move(thumbnail);
    message.webpageUrl = url;
    return message;
}

ShareMessage ShareMessage::picture(const QString& title, const QString& description, SharePicture thumbnail,
                                   SharePicture image) {
    ShareMessage message;
    message.kind = Kind::Image;
    message.title = title;
    message.description = description;
    message.thumbnail = std::move(thumbnail);
    message.image = std::move(image);
    return message;
}

// The default client keeps a reference to Settings::shared(), which must therefore outlive it.
ShareClient& ShareClient::shared() {
    auto& client = installedShareClient();
    if (!client) {
        client = std::make_shared<LocalShareClient>(Settings::shared());
    }
    return *client;
}

void ShareClient::setShared(std::shared_ptr<ShareClient> client) {
    installedShareClient() = std::move(client);
}

LocalShareClient::LocalShareClient(const Settings& settings) : settings_(settings) {}

QStringList LocalShareClient::registeredPlatforms() const {
    QStringList names;
    // One name per registration, in std::map key order; registering a name again replaces its
    // config rather than adding a second entry.
    for (const auto& [name, config] : platforms_) {
        names << name;
    }
    return names;
}

void LocalShareClient::setLogEnabled(bool enabled) {
    logEnabled_ = enabled;
}

void LocalShareClient::registerPlatform(const QString& name, const Json& config) {
    platforms_[name] = config;
    if (logEnabled_) {
        qInfo("share: registered %s", qPrintable(name));
    }
}

// No URL belongs to this client, so this only logs the scheme and declines.
bool LocalShareClient::handleOpenURL(const QUrl& url) {
    if (logEnabled_) {
        qInfo("share: not ours: %s", qPrintable(url.scheme()));
    }
    return false;
}

bool LocalShareClient::isWeChatInstalled() const {
    // Read from the settings on each call, off when the key is absent.
    return settings_.flag(kWeChatInstalledSetting, false);
}

bool LocalShareClient::isQQInstalled() const {
    return settings_.flag(kQQInstalledSetting, false);
}

QString LocalShareClient::outboxDir() {
    // Rebuilt from AppDirs::dataDir() on every call, both on the main thread and in deliver().
    return AppDirs::dataDir() + "/" + kOutboxFolder;
}

void LocalShareClient::share(int platform, const ShareMessage& message, const std::shared_ptr<ViewController>&,
                             ShareCompletion completion) {
    // As from a real social app, the answer comes back later, never from
    // inside the call.
    auto report = [this, completion = std::move(completion), platform](std::optional<Error> error) {
        // Only the platform number and the outcome are logged, never the message or credentials.
        if (logEnabled_) {
            qInfo("share: to %d: %s", platform, error ? "failed" : "delivered");
        }
        if (completion) {
            Scheduler::main().async(lifetime_.owner(), [completion, error] { completion(error); });
        }
    };
    // Platform numbers 1 and 2 mean WeChat and 4 and 5 mean QQ; for example 3 fails with
    // kUnsupportedPlatform before any setting is read.
    const bool weChat = platform == 1 || platform == 2;
    const bool qq = platform == 4 || platform == 5;
    if (!weChat && !qq) {
        report(shareError(kUnsupportedPlatform, QStringLiteral("unsupported platform")));
        return;
    }
    // For example platform 2 with "wechat_installed" off fails with kNotInstalled and writes
    // nothing.
    if ((weChat && !isWeChatInstalled()) || (qq && !isQQInstalled())) {
        report(shareError(kNotInstalled, QStringLiteral("app not installedShareClient")));
        return;
    }
    // The folder must exist before the download and before deliver() writes into it.
    if (Result<void> made = files::ensurePrivateFolder(outboxDir()); !made) {
        report(shareError(kNotDelivered, made.error().message));
        return;
    }
    // The lowercase id names the entry, its picture files and the pending fetch.
    const QString id = text::newUuid().toLower();
    // Only an address is fetched; pixels or no picture go straight to delivery with an empty
    // fetched file.
    const auto* address = std::get_if<QString>(&pictureOf(message));
    const QUrl pictureUrl = address ? QUrl(*address) : QUrl();
    const QString scheme = pictureUrl.scheme().toLower();
    if (!pictureUrl.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        deliverInBackground(id, platform, message, QString(), std::move(report));
        return;
    }
    // Fetched as the social app would fetch it, then delivered with it.
    net::HttpRequest request = net::HttpRequest::get(pictureUrl);
    // The body is capped at 10 MiB and the fetch at 30 seconds.
    request.maxBodyBytes = kMaxPictureBytes;
    request.timeoutSeconds = kPictureTimeout;
    const QString file = id + ".img";
    // The subscription is kept under the share id; message and report are copied into the callback
    // because share() returns long before the download ends.
    fetches_[id] = net::HttpClient::shared().download(
        request, outboxDir() + "/" + file,
        [this, id, file, platform, message, report](const net::HttpResponse& response) {
            // Any transport error or a status outside 2xx (say 404) delivers the entry without
            // "imageFile", and it is still reported as delivered.
            const bool fetched = !response.error && response.status / 100 == 2;
            if (fetched) {
                // Owner-only like the entry (the folder already is).
                QFile::setPermissions(outboxDir() + "/" + file, QFile::ReadOwner | QFile::WriteOwner);
            }
            deliverInBackground(id, platform, message, fetched ? file : QString(), report);
            // The fetch holds this very callback: it goes on the next turn.
            Scheduler::main().async(lifetime_.owner(), [this, key = id] { fetches_.erase(key); });
        });
}

const SharePicture& LocalShareClient::pictureOf(const ShareMessage& message) {
    // The picture that goes out: the shared one, else the thumbnail.
    return message.kind == ShareMessage::Kind::Image && message.image.index() != 0 ? message.image : message.thumbnail;
}

void LocalShareClient::deliverInBackground(const QString& id, int platform, const ShareMessage& message,
                                           const QString& fetchedFile,
                                           std::function<void(std::optional<Error>)> report) {
    // Encoding a picture and writing the entry safely to disk can take
    // longer than a frame: never on the main thread.
    Scheduler::main().background<Result<void>>(
        [id, platform, message, fetchedFile] { return deliver(id, platform, message, fetchedFile); }, lifetime_.owner(),
        [report = std::move(report)](Result<void> delivered) {
            // An empty Result becomes nullopt, meaning delivered.
            report(delivered ? std::nullopt : std::optional<Error>(delivered.error()));
        });
}

Result<void> LocalShareClient::deliver(const QString& id, int platform, const ShareMessage& message,
                                       const QString& fetchedFile) {
    const QString folder = outboxDir();
    Json entry = Json::object({{"platform", platform}, {"kind", kindName(message.kind)}});
    if (message.kind == ShareMessage::Kind::Text) {
        entry.set("content", message.text);
    } else {
        entry.set("title", message.title);
        entry.set("content", message.description);
        entry.set("url", message.webpageUrl);
    }
    const SharePicture& picture = pictureOf(message);
    // An address keeps its URL; "imageFile" is added only when the fetch succeeded.
    if (const auto* address = std::get_if<QString>(&picture)) {
        entry.set("image", *address);
        if (!fetchedFile.isEmpty()) {
            entry.set("imageFile", fetchedFile);
        }
    } else if (const auto* pixels = std::get_if<Image>(&picture); pixels && !pixels->isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The PNG is encoded in memory first, so an encoding failure leaves no file and no entry.
        if (!pixels->bitmap().save(&buffer, "PNG")) {
            return shareError(kNotDelivered, QStringLiteral("picture not encoded"));
        }
        const QString name = id + ".png";
        // The picture is written before the entry, so an entry never names a file that was not
        // written.
        if (Result<void> saved = files::writeAtomically(folder + "/" + name, png); !saved) {
            return shareError(kNotDelivered, saved.error().message);
        }
        entry.set("imageFile", name);
    }
    // The entry goes last; if it cannot be written the share fails with kNotDelivered.
    if (Result<void> written = files::writeAtomically(folder + "/" + id + ".json", entry.dump()); !written) {
        return shareError(kNotDelivered, written.error().message);
    }
    return {};
}

} // namespace platform
