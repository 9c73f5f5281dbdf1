#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("kylum"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KYLUM_VERSION));
    std::printf("kylum %s: the app's screens are not built yet.\n", KYLUM_VERSION);
    return 0;
}
