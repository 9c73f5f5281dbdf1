#pragma once

#include "platform/services/Analytics.h"

#include <utility>
#include <vector>

namespace platform {

// Remembers every call, for tests.
class RecordingAnalytics : public Analytics {
public:
    struct Call {
        QString method;  // "beginLogPageView", "event", ...
        QString name;    // the page or event name, or the set-up value as text
        Json attributes; // event attributes

        bool operator==(const Call&) const = default;
    };

    const std::vector<Call>& calls() const { return calls_; }
    // The calls so far, forgotten.
    std::vector<Call> take() { return std::exchange(calls_, {}); }
    // The page views so far as "begin Name" / "end Name", forgotten with
    // every other call.
    std::vector<QString> takePageViews();

    // Analytics:
    void start(const QString& appKey) override { record("start", appKey); }
    void setAppVersion(const QString& version) override { record("setAppVersion", version); }
    void setEncryptEnabled(bool enabled) override { record("setEncryptEnabled", flag(enabled)); }
    void setBackgroundTaskEnabled(bool enabled) override { record("setBackgroundTaskEnabled", flag(enabled)); }
    void setCrashReportEnabled(bool enabled) override { record("setCrashReportEnabled", flag(enabled)); }
    void setLogEnabled(bool enabled) override { record("setLogEnabled", flag(enabled)); }
    void beginLogPageView(const QString& name) override { record("beginLogPageView", name); }
    void endLogPageView(const QString& name) override { record("endLogPageView", name); }
    void event(const QString& name, const Json& attributes) override { record("event", name, attributes); }

private:
    static QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
    void record(const char* method, const QString& name, Json attributes = Json()) {
        calls_.push_back(Call{QString::fromLatin1(method), name, std::move(attributes)});
    }

    std::vector<Call> calls_;
};

} // namespace platform
