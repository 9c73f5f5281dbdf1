#pragma once

// What the tests of the home screen's header and rows share: pictures
// served by the local service under the image base address, and the
// current user set to a role, with or without a linked spouse.

#include "kit/KYUserInfo.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/SignedInUser.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace home_views {

// The reader is user 7; a linked spouse is user 8.
inline constexpr quint64 kReaderID = 7;
inline constexpr quint64 kSpouseID = 8;

// A picture of two colours, split diagonally, so a snapshot shows where it
// was drawn and how it was cut.
inline QByteArray pngOf(QSize size, QColor from, QColor to) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(from);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(to);
    const QPointF corner[] = {QPointF(size.width(), 0), QPointF(size.width(), size.height()),
                              QPointF(0, size.height())};
    painter.drawPolygon(corner, 3);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Serves "img/<name>" for each picture key the tests use; "img/broken"
// answers 404.
class Pictures {
public:
    Pictures() {
        EXPECT_TRUE(service.isListening());
        platform::Settings::shared().set("image_base_url", service.baseUrl() + "/img");
        serve("square", pngOf(QSize(200, 200), QColor("#6ADDC0"), QColor("#2E7D6B")));
        serve("banner", pngOf(QSize(710, 180), QColor("#FFC600"), QColor("#FF5757")));
        serve("me", pngOf(QSize(120, 120), QColor("#8EC5FC"), QColor("#E0C3FC")));
        serve("mate", pngOf(QSize(120, 160), QColor("#F6D365"), QColor("#FDA085")));
        service.setFault(LocalService::Fault::Http404, "img/broken");
        platform::ImageLoader::shared().purgeMemory();
        platform::ImageLoader::shared().clearDisk();
    }

    // The address the app builds for a picture key.
    QString address(const QString& key) const { return service.baseUrl() + "/img/" + key; }

    LocalService service;

private:
    void serve(const QString& key, const QByteArray& png) {
        service.route("img/" + key, [png](const LocalService::Request&) {
            LocalService::Answer answer;
            answer.body = png;
            answer.contentType = "image/png";
            return answer;
        });
    }
};

// Signs the reader in with a role word ("male", "female", or none) and,
// when asked, a linked spouse with an avatar address.
inline void signInAsReader(std::optional<QString> gender, bool withSpouse, const QString& ownAvatar = {},
                           const QString& spouseAvatar = {}) {
    testing_support::LocalSignIn reader;
    reader.userID = kReaderID;
    platform::Json record = testing_support::localSignInRecord(reader);
    if (gender) {
        record.set("gender", *gender);
    }
    if (!ownAvatar.isEmpty()) {
        record.set("avatar", ownAvatar);
    }
    if (withSpouse) {
        platform::Json spouse = platform::Json::object({{"id", kSpouseID}});
        if (!spouseAvatar.isEmpty()) {
            spouse.set("avatar", spouseAvatar);
        }
        record.set("couple_info", spouse);
    }
    KYUserInfo& store = KYUserInfo::sharedUserInfo();
    store.saveUserInfo(record);
    ASSERT_EQ(store.userID(), kReaderID);
    ASSERT_EQ(store.spouseUserID(), withSpouse ? kSpouseID : 0u);
}

} // namespace home_views
