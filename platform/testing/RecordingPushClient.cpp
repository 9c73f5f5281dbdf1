/*
 * Records each PushClient call as a space-joined line, and keeps what tests read back: the app
 * key, launch options, registration flag and report payloads. Tag and alias calls pass their
 * completion to answer(); only removeAllTags passes the error set through setRemoveAllTagsError.
 */
#include "platform/testing/RecordingPushClient.h"

#include <QStringList>

namespace platform {

void RecordingPushClient::start(const QString& appKey, const Json& launchOptions) {
    appKey_ = appKey;
    launchOptions_ = launchOptions;
    // Only the method name is recorded; the key and options are read back through appKey() and
    // launchOptions().
    record({"start"});
}

void RecordingPushClient::setAlertEnabled(bool enabled) {
    record({"setAlertEnabled", enabled ? "1" : "0"});
}

void RecordingPushClient::registerForRemoteNotifications() {
    registered_ = true;
    record({"registerForRemoteNotifications"});
    // registered_ is set before the report, so anything reportRegistered reaches already sees
    // isRegistered() as true.
    reportRegistered(kDeviceToken);
}

void RecordingPushClient::unregisterForRemoteNotifications() {
    registered_ = false;
    record({"unregisterForRemoteNotifications"});
}

void RecordingPushClient::removeAllTags(Completion completion) {
    record({"removeAllTags"});
    // A nullopt error, the initial state, leaves removeAllTags a success.
    answer(std::move(completion), removeAllTagsError_);
}

void RecordingPushClient::addTag(const QString& tag, Completion completion) {
    record({"addTag", tag});
    answer(std::move(completion));
}

void RecordingPushClient::addAlias(const QString& alias, const QString& type, Completion completion) {
    record({"addAlias", alias, type});
    answer(std::move(completion));
}

void RecordingPushClient::removeAlias(const QString& alias, const QString& type, Completion completion) {
    record({"removeAlias", alias, type});
    answer(std::move(completion));
}

void RecordingPushClient::handleReceived(const Json& payload) {
    // Payloads are kept in arrival order, because the call line names only the method.
    received_.push_back(payload);
    record({"handleReceived"});
}

void RecordingPushClient::handleClicked(const Json& payload) {
    clicked_.push_back(payload);
    record({"handleClicked"});
}

} // namespace platform
