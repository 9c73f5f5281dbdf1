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

} // namespace platform
