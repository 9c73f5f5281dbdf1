#pragma once

#include "frame/KYViewController.h"

#include <QString>

#include <memory>

// The screen that shows a web page.
// Placeholder: a screen of this name that keeps the address it was made
// with, so the router can already open pages; the web screen replaces it.
class KYWebViewController : public KYViewController {
public:
    // A screen without an address; it needs no signed-in user.
    KYWebViewController();
    // The address as given. A page asks for a signed-in user with the query
    // parameter "__appLogin" = 1; such a screen opens only after sign-in.
    explicit KYWebViewController(const QString& url);

    static std::shared_ptr<KYWebViewController> initWithURL(const QString& url);
    // Routing: the page address under "url"; no screen without one.
    static std::shared_ptr<KYViewController> initWithParams(const platform::Json& params);

    const QString& url() const { return url_; }

private:
    QString url_;
};
