#include "platform/services/WebUserAgent.h"

#include <sys/utsname.h>

#include <cstdint>
#include <cstring>

#ifndef KYLUM_WEBENGINE_VERSION
#error "KYLUM_WEBENGINE_VERSION is set by services/WebEngineVersion.cmake"
#endif
#ifndef KYLUM_CHROMIUM_VERSION
#error "KYLUM_CHROMIUM_VERSION is set by services/WebEngineVersion.cmake"
#endif

namespace platform {

QString WebUserAgent::engineVersion() {
    return QStringLiteral(KYLUM_WEBENGINE_VERSION);
}

QString WebUserAgent::chromiumVersion() {
    return QStringLiteral(KYLUM_CHROMIUM_VERSION);
}

QString WebUserAgent::platformPart() {
    // The engine names the kernel and the machine as uname reports them; a
    // 32-bit build on a 64-bit kernel says so in its own way.
    utsname info{};
    if (uname(&info) != 0) {
        return QStringLiteral("X11; Linux");
    }
    QString machine = QString::fromLatin1(info.machine);
    if (std::strcmp(info.machine, "x86_64") == 0 && sizeof(void*) == sizeof(std::int32_t)) {
        machine = QStringLiteral("i686 (x86_64)");
    }
    return QStringLiteral("X11; %1 %2").arg(QString::fromLatin1(info.sysname), machine);
}

QString WebUserAgent::defaultUserAgent() {
    static const QString agent =
        QStringLiteral("Mozilla/5.0 (%1) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/%2 Chrome/%3 Safari/537.36")
            .arg(platformPart(), engineVersion(), chromiumVersion());
    return agent;
}

} // namespace platform
