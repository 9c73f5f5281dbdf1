/*
 * Registers the web page screen with the router, which builds each screen from the route's address
 * through initWithURL.
 */
#include "web/WebScreens.h"

#include "kit/KYSchemeMap.h"
#include "web/KYWebViewController.h"

void registerWebScreens() {
    KYSchemeMap::registerScreen<KYWebViewController>(
        [](const KYRoutes::WebPage& route) { return KYWebViewController::initWithURL(route.url); },
        [] { return KYRoutes::WebPage{QStringLiteral("https://example.com")}; });
}
