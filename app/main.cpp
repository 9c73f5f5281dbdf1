#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Settings.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("kylum"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KYLUM_VERSION));
    platform::AppInfo::shared().setVersion(QStringLiteral(KYLUM_VERSION));

    if (auto loaded = platform::Settings::loadShared(); !loaded.ok()) {
        std::fprintf(stderr, "kylum: %s\n", qPrintable(loaded.error().message));
        return 2;
    }
    std::printf("kylum %s: the app's screens are not built yet.\n", KYLUM_VERSION);
    return 0;
}
