/*
 * Stands in for a push service: the state a service would hold lives in one JSON object, which
 * load reads once at construction and save rewrites whole after each change. Every call is also
 * appended to a size-capped log. Tag and alias calls edit copies of the nested lists, set them
 * back, and answer the caller once the background writer reports. Registration makes a random
 * token only when none of the right length is stored, so the same token survives later
 * registrations and restarts.
 */
#include "platform/services/LocalPushClient.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"

#include <QRandomGenerator>
#include <QtDebug>

namespace platform {

namespace {

constexpr const char* kRegisteredKey = "registered";
constexpr const char* kDeviceTokenKey = "deviceToken";
constexpr const char* kTagsKey = "tags";
constexpr const char* kAliasesKey = "aliases";

QStringList texts(const Json& list) {
    QStringList result;
    list.forEach([&](const Json& item) { result << item.stringValue(); });
    return result;
}

} // namespace

// log_ is built from logPath(), which reads folder_. folder_ is declared before log_, so it is
// already set when log_ is made.
LocalPushClient::LocalPushClient(QString folder) : folder_(std::move(folder)), log_(logPath(), kMaxLogBytes) {
    load();
}

QString LocalPushClient::defaultFolder() {
    return AppDirs::dataDir() + "/push";
}

QString LocalPushClient::statePath() const {
    return folder_ + "/" + kStateFileName;
}

QString LocalPushClient::logPath() const {
    return folder_ + "/" + kLogFileName;
}

QStringList LocalPushClient::tags() const {
    return texts(state_[kTagsKey]);
}

QStringList LocalPushClient::aliases(const QString& type) const {
    return texts(state_[kAliasesKey][type]);
}

QByteArray LocalPushClient::deviceToken() const {
    return QByteArray::fromHex(state_[kDeviceTokenKey].stringValue().toLatin1());
}

void LocalPushClient::start(const QString& appKey, const Json& launchOptions) {
    log_.append("start", Json::object({{"launchOptions", launchOptions}}));
}

void LocalPushClient::setAlertEnabled(bool enabled) {
    log_.append("setAlertEnabled", Json::object({{"enabled", enabled}}));
}

void LocalPushClient::registerForRemoteNotifications() {
    // A missing or damaged token (hex that decodes to other than 32 bytes) is replaced; otherwise
    // the stored token is kept.
    if (deviceToken().size() != kDeviceTokenBytes) {
        QByteArray token(kDeviceTokenBytes, '\0');
        // Fills the 32-byte buffer as 32 / 4 = 8 random 32-bit words.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()),
                                              kDeviceTokenBytes / sizeof(quint32));
        state_.set(kDeviceTokenKey, QString::fromLatin1(token.toHex()));
    }
    state_.set(kRegisteredKey, true);
    log_.append("registerForRemoteNotifications");
    // The token is captured now, so the report carries the value that was saved. The client's
    // owner drops the callback if the client is gone before the write ends.
    save(lifetime_.owner(), [this, token = deviceToken()](std::optional<Error> error) {
        if (error) {
            // Without a saved token there is nothing to report as registered.
            qWarning("push: %s", qPrintable(error->message));
            return;
        }
        reportRegistered(token);
    });
}

void LocalPushClient::unregisterForRemoteNotifications() {
    state_.set(kRegisteredKey, false);
    log_.append("unregisterForRemoteNotifications");
    // The callback captures nothing of the client, so it needs no owner and can still log a
    // failure.
    save(noOwner, [](std::optional<Error> error) {
        if (error) {
            qWarning("push: %s", qPrintable(error->message));
        }
    });
}

bool LocalPushClient::isRegistered() const {
    return state_[kRegisteredKey].boolValue();
}

void LocalPushClient::removeAllTags(Completion completion) {
    state_.set(kTagsKey, Json::array());
    log_.append("removeAllTags");
    answerWhenSaved(std::move(completion));
}

void LocalPushClient::addTag(const QString& tag, Completion completion) {
    Json list = state_[kTagsKey];
    appendUnique(list, tag);
    state_.set(kTagsKey, list);
    log_.append("addTag", Json::object({{"tag", tag}}));
    answerWhenSaved(std::move(completion));
}

void LocalPushClient::addAlias(const QString& alias, const QString& type, Completion completion) {
    // Aliases sit in an object keyed by type, each key holding a list, e.g. {"user": ["a", "b"]}.
    Json all = state_[kAliasesKey];
    Json list = all[type];
    appendUnique(list, alias);
    all.set(type, list);
    state_.set(kAliasesKey, all);
    log_.append("addAlias", Json::object({{"alias", alias}, {"type", type}}));
    answerWhenSaved(std::move(completion));
}

void LocalPushClient::removeAlias(const QString& alias, const QString& type, Completion completion) {
    Json all = state_[kAliasesKey];
    Json list = all[type];
    removeItem(list, alias);
    // A type whose last alias is removed is dropped from the object rather than left as an empty
    // list.
    if (list.isEmpty()) {
        all.remove(type);
    } else {
        all.set(type, list);
    }
    state_.set(kAliasesKey, all);
    log_.append("removeAlias", Json::object({{"alias", alias}, {"type", type}}));
    answerWhenSaved(std::move(completion));
}

void LocalPushClient::handleReceived(const Json& payload) {
    log_.append("handleReceived", Json::object({{"payload", payload}}));
}

void LocalPushClient::handleClicked(const Json& payload) {
    log_.append("handleClicked", Json::object({{"payload", payload}}));
}

void LocalPushClient::load() {
    if (!files::exists(statePath())) {
        return;
    }
    auto bytes = files::read(statePath());
    // A read failure is carried into the same Result, so one branch handles both an unreadable
    // file and an unparsable one.
    auto parsed = bytes.ok() ? Json::parse(bytes.value()) : Result<Json>(bytes.error());
    // Valid JSON that is not an object, such as an array, is rejected as well.
    if (parsed.ok() && parsed.value().isObject()) {
        state_ = parsed.value();
    } else {
        // A damaged record is started afresh: the next registration makes
        // a new token, as a reinstall would.
        qWarning("push: ignoring the unreadable state file %s", qPrintable(statePath()));
    }
}

void LocalPushClient::answerWhenSaved(Completion completion) {
    // Already on the main queue when saved: answered there, not one hop
    // later.
    save(noOwner, [completion = std::move(completion)](std::optional<Error> error) {
        if (completion) {
            completion(error);
        }
    });
}

void LocalPushClient::save(Owner owner, std::function<void(std::optional<Error>)> then) {
    // A record: what the app asked of the service is on the disk before it
    // is answered.
    if (auto folder = files::ensurePrivateFolder(folder_); !folder.ok()) {
        Scheduler::main().async(std::move(owner), [then = std::move(then), error = folder.error()] { then(error); });
        return;
    }
    BackgroundWriter::shared().write(statePath(), state_.dump(), Durability::Record, std::move(owner),
                                     [then = std::move(then)](const Result<void>& written) {
                                         then(written.ok() ? std::nullopt : std::optional<Error>(written.error()));
                                     });
}

void LocalPushClient::appendUnique(Json& list, const QString& item) {
    // Duplicates are compared as text: adding "news" to ["news"] leaves the list unchanged.
    for (const QString& existing : texts(list)) {
        if (existing == item) {
            return;
        }
    }
    list.append(item);
}

void LocalPushClient::removeItem(Json& list, const QString& item) {
    // Every matching item goes, not just the first: removing "a" from ["a", "b", "a"] leaves
    // ["b"].
    Json kept = Json::array();
    list.forEach([&](const Json& existing) {
        if (existing.stringValue() != item) {
            kept.append(existing);
        }
    });
    list = kept;
}

} // namespace platform
