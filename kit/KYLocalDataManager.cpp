/*
 * Keeps small JSON caches as files in the app's temp directory. Objects are written laid out one
 * member per line by prettyPrinted, arrays compact, and both go through writeBytes, which queues
 * the bytes on the shared background writer and returns at once, so true means only that the write
 * was queued. Reads parse the file on the spot and give an empty Json when the path, the file or
 * its kind is wrong. Removal is queued the same way as a write.
 */
#include "kit/KYLocalDataManager.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"

#include <QtDebug>

namespace {

using platform::Json;

constexpr int kIndent = 2;

// The compact text laid out one member per line, nested members indented
// (empty containers stay "{}" and "[]"). Compact JSON has no blanks outside
// its strings, so the layout only has to step over the strings.
QByteArray prettyPrinted(const QByteArray& compact) {
    QByteArray out;
    out.reserve(compact.size() * 2);
    int depth = 0;
    const auto newLine = [&] {
        out.append('\n');
        out.append(depth * kIndent, ' ');
    };
    for (qsizetype i = 0; i < compact.size(); ++i) {
        const char c = compact.at(i);
        switch (c) {
        case '"': {
            const qsizetype start = i;
            // Scans to the closing quote; a backslash skips the character after it, so an escaped
            // quote does not end the string.
            for (++i; i < compact.size() && compact.at(i) != '"'; ++i) {
                if (compact.at(i) == '\\') {
                    ++i; // the escaped character, a quote perhaps
                }
            }
            // Copies the string whole, from its opening through its closing quote, so colons,
            // commas and brackets inside it are never laid out.
            out.append(compact.mid(start, i - start + 1));
            break;
        }
        case '{':
        case '[':
            out.append(c);
            // An empty container keeps its closer beside it with no change of depth: {"a":[]}
            // becomes "{", a new line, "  \"a\": []", a new line, "}" and the final newline.
            if (i + 1 < compact.size() && (compact.at(i + 1) == '}' || compact.at(i + 1) == ']')) {
                out.append(compact.at(++i));
            } else {
                ++depth;
                newLine();
            }
            break;
        case '}':
        case ']':
            // Depth drops before the new line, so the closer lines up with the line that opened
            // it.
            --depth;
            newLine();
            out.append(c);
            break;
        case ',':
            out.append(c);
            newLine();
            break;
        case ':':
            out.append(": ");
            break;
        default:
            out.append(c);
        }
    }
    out.append('\n');
    return out;
}

bool writeBytes(const QByteArray& bytes, const QString& fileName) {
    const QString path = KYLocalDataManager::filePathWithStr(fileName);
    // childPath yielded no value for this name, so nothing is queued.
    if (path.isEmpty()) {
        return false;
    }
    // A cache: renamed into place in the background, never waited for.
    platform::BackgroundWriter::shared().write(path, bytes, platform::Durability::Cache, platform::noOwner,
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
    // A file holding JSON of another kind reads the same as a missing one.
    return parsed.ok() && parsed.value().type() == type ? parsed.value() : Json();
}

} // namespace

QString KYLocalDataManager::filePathWithStr(const QString& fileName) {
    return platform::files::childPath(platform::AppDirs::tempDir(), fileName).valueOr(QString());
}

bool KYLocalDataManager::saveJsonDictionary(const Json& dictionary, const QString& fileName) {
    // A non-object is refused before anything is queued.
    return dictionary.isObject() && writeBytes(prettyPrinted(dictionary.dump()), fileName);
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
    // Arrays are stored compact, not laid out.
    return array.isArray() && writeBytes(array.dump(), fileName);
}

Json KYLocalDataManager::arrayWithFileName(const QString& fileName) {
    const QString path = filePathWithStr(fileName);
    if (path.isEmpty()) {
        return Json();
    }
    // Only a missing file reads as an empty array; a file that cannot be read or holds no array
    // gives an empty Json.
    if (!platform::files::exists(path)) {
        return Json::array();
    }
    return readJson(path, Json::Type::Array);
}
