#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/Image.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Settings;
class ViewController;

// A picture given to a share: none, pixels, or an address the client
// fetches itself.
using SharePicture = std::variant<std::monostate, Image, QString>;

// What one share sends: a text, a web page (title, description, thumbnail
// and the page's address) or a picture (title, description, thumbnail and
// the picture itself).
struct ShareMessage {
    enum class Kind { Text, WebPage, Image };
    Kind kind = Kind::Text;
    QString text;
    QString title;
    QString description;
    SharePicture thumbnail;
    QString webpageUrl;
    SharePicture image;

    static ShareMessage withText(const QString& text);
    static ShareMessage webPage(const QString& title, const QString& description, SharePicture thumbnail,
                                const QString& url);
    static ShareMessage picture(const QString& title, const QString& description, SharePicture thumbnail,
                                SharePicture image);
};

// The share client of the social apps (WeChat, QQ): set up once at start,
// asked whether an app is installed, given shares to send there, and
// handed the URLs that reopen this app after a share or a sign-in there.
// Main thread only.
class ShareClient {
public:
    // Platform names for registerPlatform().
    static constexpr const char* kWeChat = "wechat";
    static constexpr const char* kQQ = "qq";

    virtual ~ShareClient() = default;

    // What the app talks to: a LocalShareClient on the shared settings
    // unless one was set.
    static ShareClient& shared();
    // Null goes back to the default.
    static void setShared(std::shared_ptr<ShareClient> client);

    virtual void setLogEnabled(bool enabled) = 0;
    virtual void setAppKey(const QString& appKey) = 0;
    // `config`: the platform's credentials (application id, secret or key,
    // redirect address).
    virtual void registerPlatform(const QString& name, const Json& config) = 0;
    // Whether the URL was the client's (an answer from a social app).
    virtual bool handleOpenURL(const QUrl& url) = 0;
    virtual bool isWeChatInstalled() const = 0;
    virtual bool isQQInstalled() const = 0;

    // The outcome of a share: no error when it reached the platform; a
    // cancel or a failure carries a code.
    using ShareCompletion = std::function<void(const std::optional<Error>& error)>;
    static constexpr const char* kErrorDomain = "share";
    // Codes of the errors the client makes itself.
    static constexpr int kNotInstalled = 2008;
    static constexpr int kUnsupportedPlatform = 2001;
    static constexpr int kNotDelivered = 2009;
    // Sends `message` to a platform (1 WeChat chat, 2 WeChat moments, 4 QQ
    // chat, 5 QZone; the number as the share service knows it) from
    // `presenter`. The completion comes later on the main queue, at most
    // once: when the user is back from the other app.
    virtual void share(int platform, const ShareMessage& message, const std::shared_ptr<ViewController>& presenter,
                       ShareCompletion completion) = 0;
};

// No share SDK and no social app exists on this machine: URLs are never
// the client's, and an app counts as installed only when the settings say
// so ("wechat_installed", "qq_installed"; off by default), which lets a
// person see the screens that offer those apps. The credentials are kept
// in memory only and never logged.
//
// A share to an installed app is delivered to a local outbox, the folder
// "share-outbox" in the app's data folder: one JSON file per share (owner
// only) with the platform, the kind, the title, the content, the address
// and the picture, and then reported as a success. The picture is saved
// beside the entry, named in "imageFile": pixels as a PNG, an http(s)
// address fetched as a social app would (its address is kept in "image";
// a picture that cannot be fetched leaves the entry without a file). A
// share to an app that is not installed, or to any other platform, fails
// with an error.
class LocalShareClient : public ShareClient {
public:
    static constexpr const char* kWeChatInstalledSetting = "wechat_installed";
    static constexpr const char* kQQInstalledSetting = "qq_installed";

    // The settings are read at every question, so a reload is seen.
    explicit LocalShareClient(const Settings& settings);

    QStringList registeredPlatforms() const;

    // ShareClient:
    void setLogEnabled(bool enabled) override;
    void setAppKey(const QString& appKey) override { appKey_ = appKey; }
    void registerPlatform(const QString& name, const Json& config) override;
    bool handleOpenURL(const QUrl& url) override;
    bool isWeChatInstalled() const override;
    bool isQQInstalled() const override;
    void share(int platform, const ShareMessage& message, const std::shared_ptr<ViewController>& presenter,
               ShareCompletion completion) override;

    static constexpr const char* kOutboxFolder = "share-outbox";
    static QString outboxDir();

    // The most a fetched picture may weigh, and how long it may take.
    static constexpr qint64 kMaxPictureBytes = 10 * 1024 * 1024;
    static constexpr double kPictureTimeout = 30;

private:
    // Writes the entry (and a picture given as pixels); answers the error
    // that kept it from the outbox.
    // Runs on a background thread.
    static Result<void> deliver(const QString& id, int platform, const ShareMessage& message,
                                const QString& fetchedFile);
    // Delivers off the main thread and reports there.
    void deliverInBackground(const QString& id, int platform, const ShareMessage& message, const QString& fetchedFile,
                             std::function<void(std::optional<Error>)> report);
    static const SharePicture& pictureOf(const ShareMessage& message);

    const Settings& settings_;
    bool logEnabled_ = false;
    QString appKey_;
    std::map<QString, Json> platforms_;
    // The pictures being fetched, by share id.
    std::map<QString, Subscription> fetches_;
    Lifetime lifetime_;
};

} // namespace platform
