// The files read again at every start: the user defaults, the signed-in
// user's record and the settings. Whatever they hold, the app must start.
#include "fuzz/support/FuzzSupport.h"

#include "kit/KYUserInfo.h"

#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/SecretStore.h"

#include <QDir>

using platform::Json;

// Writes the same input bytes as three stored files and reads each one back through its loader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzzing::bytes(data, size);
    const QString folder = fuzzing::freshFolder(QStringLiteral("loaders"));
    const auto parsed = Json::parse(input);
    // Keys come from the input only when it parses as JSON; otherwise only the two fixed keys of
    // the defaults loop are read.
    const QStringList keys = parsed.ok() ? parsed.value().keys() : QStringList();

    const QString defaultsPath = folder + QStringLiteral("/defaults.json");
    fuzzing::writeFile(defaultsPath, input);
    {
        platform::UserDefaults defaults(defaultsPath);
        // The two fixed keys are added, so each file is also read for keys it may not hold.
        for (const QString& key : keys + QStringList{QStringLiteral("lastLoginTime"), QStringLiteral("missing")}) {
            fuzzing::readEveryWay(defaults.objectForKey(key));
            defaults.stringForKey(key);
            defaults.integerForKey(key);
            defaults.doubleForKey(key);
            defaults.boolForKey(key);
        }
        defaults.setInteger(1, QStringLiteral("written"));
    }

    const QString recordPath = folder + QStringLiteral("/private/UserInfo");
    // The record lives in a private subfolder, which must exist before the file can be written
    // there.
    QDir().mkpath(folder + QStringLiteral("/private"));
    fuzzing::writeFile(recordPath, input);
    {
        // An in-memory secret store keeps the secrets this record reads and saves within the run.
        KYUserInfo record(recordPath, std::make_shared<platform::MemorySecretStore>());
        record.isLogin();
        record.accessTokenExpiration();
        record.userID();
        record.spouseUserID();
        record.userAvatar();
        record.spouseUserAvatar();
        record.babyBirth();
        record.babyInfo();
        record.gender();
        record.babyStatus();
        record.authorization();
        // A record from the service goes the same way into the file.
        if (parsed.ok()) {
            // Saving the parsed input and reading babyInfo afterwards covers both the write and a
            // read of the saved data.
            record.saveUserInfo(parsed.value());
            record.babyInfo();
        }
    }
    // And comes back at the next start.
    KYUserInfo(recordPath, std::make_shared<platform::MemorySecretStore>()).babyInfo();

    const QString settingsPath = folder + QStringLiteral("/settings.json");
    fuzzing::writeFile(settingsPath, input);
    // A settings file that fails to load is skipped. Otherwise each key is read with a fallback of
    // 0 or false.
    if (const auto settings = platform::Settings::load(settingsPath); settings.ok()) {
        for (const QString& key : keys) {
            settings.value().string(key);
            settings.value().stringList(key);
            settings.value().number(key, 0);
            settings.value().flag(key, false);
        }
    }
    return 0;
}
