#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/JsonLinesLog.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace platform {

// The usage-statistics client: set up once at start, then told of page
// views (a screen's name as it comes and goes) and of named events with
// attributes. Main thread only.
class Analytics {
public:
    virtual ~Analytics() = default;

    // What the app reports to: a LocalAnalytics in the app's data folder
    // unless one was set.
    static Analytics& shared();
    // Null goes back to the default.
    static void setShared(std::shared_ptr<Analytics> analytics);

    // Set-up, before any report.
    virtual void start(const QString& appKey) = 0;
    virtual void setAppVersion(const QString& version) = 0;
    virtual void setEncryptEnabled(bool enabled) = 0;
    virtual void setBackgroundTaskEnabled(bool enabled) = 0;
    virtual void setCrashReportEnabled(bool enabled) = 0;
    // Also writes each report to the process log.
    virtual void setLogEnabled(bool enabled) = 0;

    // Every begin is matched by an end of the same name.
    virtual void beginLogPageView(const QString& name) = 0;
    virtual void endLogPageView(const QString& name) = 0;
    // `attributes`: an object of texts and numbers, or missing.
    virtual void event(const QString& name, const Json& attributes = Json()) = 0;
};

// Keeps the reports on this device, a line each in a JsonLinesLog: the
// call's name, its arguments and the wall-clock time. Nothing leaves the
// device; the application key is never written.
class LocalAnalytics : public Analytics {
public:
    static constexpr const char* kFileName = "analytics.jsonl";

    // Reports go to `path`.
    explicit LocalAnalytics(QString path);
    // The default file in the app's data folder.
    static QString defaultPath();

    const QString& path() const { return log_.path(); }

    // Analytics:
    void start(const QString& appKey) override;
    void setAppVersion(const QString& version) override;
    void setEncryptEnabled(bool enabled) override;
    void setBackgroundTaskEnabled(bool enabled) override;
    void setCrashReportEnabled(bool enabled) override;
    void setLogEnabled(bool enabled) override;
    void beginLogPageView(const QString& name) override;
    void endLogPageView(const QString& name) override;
    void event(const QString& name, const Json& attributes) override;

private:
    void append(const QString& call, const Json& record);

    JsonLinesLog log_;
    bool logEnabled_ = false;
};

// Remembers every call, for tests.
class RecordingAnalytics : public Analytics {
public:
    struct Call {
        QString method;   // "beginLogPageView", "event", ...
        QString name;     // the page or event name, or the set-up value as text
        Json attributes;  // event attributes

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
