#pragma once

#include <QString>

namespace platform {

struct ScreenMetrics {
    double width = 375;  // points
    double height = 667; // points
    double scale = 2;    // pixels per point
};

// What the app knows of itself and the device it runs on. The service
// expects the platform to read "iOS". Screen metrics are settings, since the
// desktop's own screen says nothing about the phone screen we draw.
class AppInfo {
public:
    static AppInfo& shared();

    QString version() const;
    void setVersion(const QString& version) { version_ = version; }
    QString platform() const { return QStringLiteral("iOS"); }
    QString model() const;
    // The phone system the app behaves as (setting "system_version"); the
    // host's own version means nothing to the service or to the app.
    QString systemVersion() const;
    // A UUID made on first use and kept in the data folder, so it lasts as
    // long as the installation.
    QString installId();

    // From the settings "screen_width", "screen_height" (points, up to
    // 10000) and "screen_scale" (up to 10); each that is absent or out of
    // range keeps its default, for the scale the host's (below) when set.
    // In landscape the width and height swap, as a phone's screen bounds do
    // when its interface turns.
    ScreenMetrics screen() const;
    // The main screen's pixels per point and its width in points, as the
    // interface stands: for choosing how large a picture to make or fetch.
    // Layout takes its sizes from the views and their window instead.
    double screenScale() const { return screen().scale; }
    double screenWidth() const { return screen().width; }
    // The device pixel ratio of the monitor the app draws on: the scale
    // when the settings name none, so that the window's pixels are the
    // monitor's one for one. Without it (tests, tools) the phone's default
    // holds, as it does after a value no screen has (0 among them).
    void setHostScale(double ratio);
    bool isScreenLandscape() const { return landscape_; }
    // Set by the window as its interface turns (Window::setInterfaceOrientation).
    void setScreenLandscape(bool landscape) { landscape_ = landscape; }

private:
    QString version_;
    QString installId_;
    bool landscape_ = false;
    double hostScale_ = 0; // none
};

} // namespace platform
