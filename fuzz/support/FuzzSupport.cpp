/*
 * Sets up, once per process, a headless Qt application whose XDG folders lie in a private
 * temporary directory, and holds the helpers the targets share. LLVMFuzzerInitialize calls
 * startApp before any input, and startApp fills home(); freshFolder builds on that path, so it
 * must come later. The other helpers turn input bytes into a QByteArray, split them, write files,
 * and read a Json value through every accessor, recursing into members and items.
 */
#include "fuzz/support/FuzzSupport.h"

#include "platform/foundation/AppIdentity.h"
#include "platform/foundation/Scheduler.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace fuzzing {

namespace {

// The temporary home path, empty until startApp sets it.
QString& home() {
    static QString path;
    return path;
}

} // namespace

void startApp() {
    // Never destroyed: libFuzzer leaves through exit(), after which Qt's
    // own globals may already be gone.
    static QGuiApplication* app = nullptr;
    if (app) {
        return;
    }
    // Set before the QGuiApplication is built, because Qt reads the platform plugin choice at
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Parsers log what they refuse; at millions of inputs that is noise.
    qputenv("QT_LOGGING_RULES", "*=false");
    // Static, so the directory outlives the function; QTemporaryDir replaces XXXXXX with a unique
    // suffix.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kylum-fuzz-XXXXXX"));
    home() = dir.path();
    for (const char* sub : {"data", "cache", "config", "runtime", "work"}) {
        QDir().mkpath(home() + QLatin1Char('/') + QLatin1String(sub));
    }
    // Owner-only access, as the XDG base directory rules require of the runtime directory.
    QFile::setPermissions(home() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", (home() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home() + QStringLiteral("/runtime")).toUtf8());
    qputenv("KYLUM_KEYRING", "off");
    // Static, because QGuiApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "kylum-fuzz";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
    platform::AppIdentity::set({QStringLiteral("kylum"), QStringLiteral("KYLUM_")});
    platform::Scheduler::main().resetForTesting(1700000000);
}

QString freshFolder(const QString& name) {
    QDir folder(home() + QStringLiteral("/work/") + name);
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    return folder.path();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Example: "ab\ncd" gives {"ab", "cd"}; "ab\n" and "ab" both give {"ab", ""}.
std::pair<QByteArray, QByteArray> splitAtNewline(const QByteArray& input) {
    const qsizetype at = input.indexOf('\n');
    if (at < 0) {
        return {input, QByteArray()};
    }
    return {input.left(at), input.mid(at + 1)};
}

void readEveryWay(const platform::Json& json, int depth) {
    json.type();
    json.intValue();
    json.uint64Value();
    json.doubleValue();
    json.boolValue();
    json.stringValue();
    json.size();
    json.dump();
    // Bounds the recursion, so nesting beyond 64 levels is read only at the top level.
    if (depth > 64) {
        return; // deep enough to see every kind of reader at work
    }
    if (json.isObject()) {
        for (const auto& [key, value] : json.members()) {
            if (json.value(key) != value) {
                __builtin_trap(); // a member read back differs from itself
            }
            readEveryWay(value, depth + 1);
        }
        json.keys();
    } else if (json.isArray()) {
        json.forEach([depth](const platform::Json& item) { readEveryWay(item, depth + 1); });
        // Indexes just outside the array, one on each side.
        json.at(-1);
        json.at(json.size());
    }
    // Asked of every kind of value, whether or not it is an object.
    json.value(QStringLiteral("id"));
    json[QStringLiteral("missing")].intValue();
}

} // namespace fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::startApp();
    return 0;
}
