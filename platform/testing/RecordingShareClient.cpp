/*
 * Records share-client calls as text lines and keeps platform configurations by name. Each share
 * is held with its completion until the test finishes it by index. This lets a test choose when a
 * share completes and with which error.
 */
#include "platform/testing/RecordingShareClient.h"

namespace platform {

Json RecordingShareClient::platformConfig(const QString& name) const {
    auto found = platforms_.find(name);
    // An unknown name gives an empty Json without inserting an entry.
    return found == platforms_.end() ? Json() : found->second;
}

void RecordingShareClient::registerPlatform(const QString& name, const Json& config) {
    // Registering a name again replaces its configuration but records a second line.
    platforms_[name] = config;
    calls_.push_back("registerPlatform " + name);
}

bool RecordingShareClient::handleOpenURL(const QUrl& url) {
    calls_.push_back("handleOpenURL " + url.toString());
    return openURLAnswer_;
}

void RecordingShareClient::share(int platform, const ShareMessage& message,
                                 const std::shared_ptr<ViewController>& presenter, ShareCompletion completion) {
    static const char* const kinds[] = {"text", "webpage", "image"};
    const QString what = message.kind == ShareMessage::Kind::Text ? message.text : message.title;
    // The kind's value indexes kinds, so it picks text, webpage or image. A text share shows its
    // text and the others show their title, e.g. "share 4 webpage Hello".
    calls_.push_back(QStringLiteral("share %1 %2 %3").arg(platform).arg(kinds[int(message.kind)], what));
    // The presenter is kept as a weak_ptr, so a recorded share does not keep it alive.
    shares_.push_back(Share{platform, message, presenter, std::move(completion)});
}

void RecordingShareClient::finishShare(size_t index, const std::optional<Error>& error) {
    // An index past the last share is ignored.
    if (index >= shares_.size()) {
        return;
    }
    // Taken first: the completion may share again.
    ShareCompletion completion = std::exchange(shares_[index].completion, nullptr);
    // A share finished before has a null completion left behind, so finishing it again does
    // nothing.
    if (completion) {
        completion(error);
    }
}

void RecordingShareClient::finishLastShare(const std::optional<Error>& error) {
    if (!shares_.empty()) {
        finishShare(shares_.size() - 1, error);
    }
}

} // namespace platform
