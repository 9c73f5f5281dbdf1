#pragma once

#include <QUrl>

#include <memory>
#include <vector>

namespace platform {

// Opens addresses outside the app (the system browser, another app) and
// says which ones could be opened. Main thread only.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // What the app talks to: a LocalUrlOpener unless one was set.
    static UrlOpener& shared();
    // Null goes back to the default.
    static void setShared(std::shared_ptr<UrlOpener> opener);

    // Whether something on this machine would open the address.
    virtual bool canOpenURL(const QUrl& url) const = 0;
    // Hands the address over; false when nothing takes it.
    virtual bool openURL(const QUrl& url) = 0;
};

// No other app is installed here and the app does not start a browser:
// web addresses (http, https) count as openable and are recorded, in the
// order given, with a line in the log; every other scheme is refused.
class LocalUrlOpener : public UrlOpener {
public:
    const std::vector<QUrl>& openedURLs() const { return opened_; }

    bool canOpenURL(const QUrl& url) const override;
    bool openURL(const QUrl& url) override;

private:
    std::vector<QUrl> opened_;
};

} // namespace platform
