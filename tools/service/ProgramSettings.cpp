/*
 * Builds the service's ProgramSettings from its arguments and an optional JSON settings file.
 * fromCommandLine and fromFile each turn their source into a map from settings-file key to text,
 * and both reject unknown names. fromArguments reads the file named by --settings first and lays
 * the command-line values over it, so arguments win. It then requires every setting but the
 * address, and checks the port, the address and the access key before filling the struct. Error
 * messages name arguments, keys and the file's path, never a setting's value.
 */
#include "ProgramSettings.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"

#include <QDir>
#include <QFile>

#include <map>
#include <optional>

#include <sys/stat.h>

namespace {

using platform::Error;
using platform::Json;
using platform::Result;

// Every failure here shares this domain and code 1; only the message tells them apart.
Error settingsError(const QString& message) {
    return Error{QStringLiteral("ServiceSettings"), 1, message};
}

// Each setting by its key in the settings file; its argument is the key
// with dashes ("access_key" -> "--access-key").
const QString kStore = QStringLiteral("store");
const QString kAddress = QStringLiteral("address");
const QString kPort = QStringLiteral("port");
const QString kAccessKey = QStringLiteral("access_key");
const QString kClientSecret = QStringLiteral("client_secret");
const QString kSettings = QStringLiteral("settings");
const QStringList kKeys = {kStore, kAddress, kPort, kAccessKey, kClientSecret};
const QStringList kSecrets = {kAccessKey, kClientSecret};

// Example: "client_secret" -> "--client-secret". The copy is needed because replace changes the
// string in place and key is const.
QString argumentOf(const QString& key) {
    return QStringLiteral("--") + QString(key).replace(QLatin1Char('_'), QLatin1Char('-'));
}

using Values = std::map<QString, QString>;

// Accepts both "--port=8080" and "--port 8080", and a name given twice keeps its last value. After
// a bare name the next argument is taken as the value whatever it is, so "--store --port" stores
// the text "--port" as the store. A name that is neither a setting nor "--settings" fails the
// whole parse.
Result<Values> fromCommandLine(const QStringList& arguments) {
    Values values;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Only the first '=' splits, so "--access-key=a=b" gives the value "a=b".
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        const QStringList known = QStringList(kKeys) << kSettings;
        const auto key =
            std::find_if(known.begin(), known.end(), [&](const QString& k) { return argumentOf(k) == name; });
        if (key == known.end()) {
            return settingsError(QStringLiteral("unknown argument %1").arg(name));
        }
        if (equals >= 0) {
            values[*key] = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            values[*key] = arguments[++i];
        } else {
            // A bare name as the last argument has no value to take.
            return settingsError(QStringLiteral("%1 wants a value").arg(name));
        }
    }
    return values;
}

// The stat call gives the mode bits for the secrets check below. It also fails a folder or any
// other non-regular path before anything is read.
Result<Values> fromFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return settingsError(QStringLiteral("the settings file %1 cannot be read").arg(path));
    }
    auto bytes = platform::files::read(path);
    if (!bytes) {
        return settingsError(QStringLiteral("the settings file %1 cannot be read").arg(path));
    }
    auto parsed = Json::parse(bytes.value());
    if (!parsed || !parsed.value().isObject()) {
        return settingsError(QStringLiteral("the settings file %1 is not a JSON object").arg(path));
    }
    Values values;
    // Unlike the command line, "settings" is not in kKeys, so one settings file cannot name
    // another.
    for (const auto& [key, value] : parsed.value().members()) {
        if (!kKeys.contains(key)) {
            return settingsError(QStringLiteral("the settings file %1 has an unknown setting \"%2\"").arg(path, key));
        }
        // Numbers are allowed so that "port" can be written as 8080 as well as "8080"; both are
        // kept through stringValue.
        if (!value.isString() && !value.isNumber()) {
            return settingsError(QStringLiteral("the setting \"%1\" in %2 is not a text or a number").arg(key, path));
        }
        values[key] = value.stringValue();
    }
    const bool holdsSecrets =
        std::any_of(kSecrets.begin(), kSecrets.end(), [&](const QString& key) { return values.count(key) > 0; });
    // Any group or other permission bit fails a file holding a secret: modes 600 and 400 pass, but
    // 640 and 644 do not. A file with neither secret may be readable by anyone.
    if (holdsSecrets && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return settingsError(
            QStringLiteral("the settings file %1 holds secrets and other users can read it (chmod 600 it)").arg(path));
    }
    return values;
}

// Requires at least kMinKeyLength characters, each from 0x21 to 0x7e, so a space, a control
// character or any non-ASCII character fails. This range also keeps the later toLatin1 conversion
// lossless.
bool isKeyText(const QString& key) {
    return key.size() >= ProgramSettings::kMinKeyLength
           && std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

} // namespace

bool ProgramSettings::asksForHelp(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
}

QString ProgramSettings::usage() {
    return QStringLiteral(
        "usage: kylum-service [--settings FILE] [--store PATH] [--address ADDRESS] [--port PORT]\n"
        "                     [--access-key KEY] [--client-secret SECRET]\n"
        "The settings file is a JSON object with \"store\", \"address\", \"port\", \"access_key\" and\n"
        "\"client_secret\"; arguments win over it. The address is 127.0.0.1 unless given; the rest\n"
        "must be given. Keep the key and the secret in the settings file (mode 600): arguments\n"
        "show in the process list.\n");
}

// "--help" would fail here as an unknown argument, so main checks asksForHelp before calling this.
Result<ProgramSettings> ProgramSettings::fromArguments(const QStringList& arguments) {
    auto given = fromCommandLine(arguments);
    if (!given) {
        return given.error();
    }
    Values values;
    // The path is erased from the map once read, so "settings" is not copied into the values as if
    // it were a setting.
    if (const auto file = given.value().find(kSettings); file != given.value().end()) {
        auto read = fromFile(file->second);
        if (!read) {
            return read.error();
        }
        values = std::move(read).value();
        given.value().erase(file);
    }
    for (const auto& [key, value] : given.value()) {
        values[key] = value;
    }

    QStringList missing;
    for (const QString& key : {kStore, kPort, kAccessKey, kClientSecret}) {
        // operator[] inserts an empty text for an absent key, so a setting that is absent and one
        // given as empty both count as missing. All missing settings are reported together in one
        // message.
        if (values[key].isEmpty()) {
            missing << QStringLiteral("%1 (or \"%2\" in the settings file)").arg(argumentOf(key), key);
        }
    }
    if (!missing.isEmpty()) {
        return settingsError(QStringLiteral("missing: %1").arg(missing.join(QStringLiteral(", "))));
    }

    ProgramSettings settings;
    settings.storePath = QDir::current().absoluteFilePath(values[kStore]);
    bool portOk = false;
    // "70000" parses but fails the range check; "80x" fails to parse. "0" is accepted and lets the
    // system pick the port.
    const uint port = values[kPort].toUInt(&portOk);
    if (!portOk || port > 65535) {
        return settingsError(QStringLiteral("the port is not a number from 0 to 65535"));
    }
    settings.port = quint16(port);
    // An empty address keeps the struct's loopback default.
    if (const QString address = values[kAddress]; !address.isEmpty()) {
        // Text that is not an IP address gives a null QHostAddress, which the check below rejects
        // along with the two wildcard addresses and multicast ones.
        settings.address = QHostAddress(address);
        // The Host check needs the one address clients name.
        if (settings.address.isNull() || settings.address == QHostAddress(QHostAddress::AnyIPv4)
            || settings.address == QHostAddress(QHostAddress::AnyIPv6) || settings.address.isMulticast()) {
            return settingsError(QStringLiteral("the address must be one IP address of this machine"));
        }
    }
    if (!isKeyText(values[kAccessKey])) {
        return settingsError(QStringLiteral("the access key must be at least %1 visible ASCII characters, no spaces")
                                 .arg(kMinKeyLength));
    }
    settings.accessKey = values[kAccessKey].toLatin1();
    // The client secret is only required to be non-empty.
    settings.clientSecret = values[kClientSecret];
    return settings;
}
