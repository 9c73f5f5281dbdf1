#pragma once

#include <QString>
#include <QUrl>

// Something the user was doing elsewhere that continues in the app. The
// only kind the app takes is a web address it was asked to open (a
// universal link), which reaches it as the object of
// "UniversalLinkNotification" (a std::shared_ptr<KYUserActivity>).
struct KYUserActivity {
    static inline const QString kActivityTypeBrowsingWeb = QStringLiteral("NSUserActivityTypeBrowsingWeb");

    QString activityType;
    QUrl webpageURL; // for kActivityTypeBrowsingWeb

    static KYUserActivity browsingWeb(const QUrl& url) { return KYUserActivity{kActivityTypeBrowsingWeb, url}; }
};
