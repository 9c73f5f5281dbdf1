/*
 * Keeps JSON objects and arrays as cache files in the app's temporary folder, one file per name.
 * Saving and removing check the input, hand the work to the shared background writer and return at
 * once, so true means only that the work was queued; a later failure only reaches the log. Reading
 * is synchronous and gives Missing unless the file parses as JSON of the wanted kind.
 */
#include "frame/KYLocalDataManager.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"

#include <QtDebug>

namespace {

using platform::Json;

bool writeJson(const Json& value, const QString& fileName) {
    const QString path = KYLocalDataManager::filePathWithStr(fileName);
    // An empty path means the name gave no child path of the temporary folder, and then nothing is
    // queued.
    if (path.isEmpty()) {
        return false;
    }
    // A cache: renamed into place in the background, never waited for.
    platform::BackgroundWriter::shared().write(path, value.dump(), platform::Durability::Cache, platform::noOwner,
                                               [](const platform::Result<void>& written) {
                                                   if (!written) {
                                                       qWarning("cache: %s", qPrintable(written.error().message));
                                                   }
                                               });
    return true;
}

// Missing unless the file holds JSON of the wanted kind.
Json readJson(const QString& path, Json::Type type) {
    auto bytes = platform::files::read(path);
    if (!bytes.ok()) {
        return Json();
    }
    auto parsed = Json::parse(bytes.value());
    // Unreadable, unparsable and wrong-kind files all come back alike as Missing.
    return parsed.ok() && parsed.value().type() == type ? parsed.value() : Json();
}

} // namespace

QString KYLocalDataManager::filePathWithStr(const QString& fileName) {
    // valueOr turns a refused name into the null text, which every caller tests as empty.
    return platform::files::childPath(platform::AppDirs::tempDir(), fileName).valueOr(QString());
}

bool KYLocalDataManager::saveJsonDictionary(const Json& dictionary, const QString& fileName) {
    return dictionary.isObject() && writeJson(dictionary, fileName);
}

Json KYLocalDataManager::jsonDictionaryWithFileName(const QString& fileName) {
    const QString path = filePathWithStr(fileName);
    return path.isEmpty() ? Json() : readJson(path, Json::Type::Object);
}

bool KYLocalDataManager::removeFileWithName(const QString& fileName) {
    const QString path = filePathWithStr(fileName);
    if (path.isEmpty()) {
        return false;
    }
    platform::BackgroundWriter::shared().remove(path, platform::Durability::Cache, platform::noOwner,
                                                [](const platform::Result<void>& removed) {
                                                    if (!removed) {
                                                        qWarning("cache: %s", qPrintable(removed.error().message));
                                                    }
                                                });
    return true;
}

bool KYLocalDataManager::saveArray(const Json& array, const QString& fileName) {
    return array.isArray() && writeJson(array, fileName);
}

Json KYLocalDataManager::arrayWithFileName(const QString& fileName) {
    const QString path = filePathWithStr(fileName);
    if (path.isEmpty()) {
        return Json();
    }
    // A file that does not exist reads as an empty array, while one that exists but holds no array
    // reads as Missing.
    if (!platform::files::exists(path)) {
        return Json::array();
    }
    return readJson(path, Json::Type::Array);
}
