#pragma once

#include "platform/foundation/Json.h"

#include <QString>

// JSON dictionaries and arrays kept as files under plain names in the app's
// private temporary folder (the home screen's cached answer lives here).
// The folder may be emptied between runs, so a missing file is an empty
// cache, never an error. Main thread only.
class KYLocalDataManager {
public:
    // The file's path in the temporary folder; empty for a name that is not
    // a plain file name (a "/" in it, "..", ...), which every method refuses.
    static QString filePathWithStr(const QString& fileName);

    // Replaces the file with the dictionary as pretty-printed JSON (one
    // member per line, indented), all at once and readable by the owner
    // only, in the background (reads see it at once). False when it is not a dictionary
    // or the name is refused; a write that fails later is only logged, as
    // a cache that is missing is merely empty.
    static bool saveJsonDictionary(const platform::Json& dictionary, const QString& fileName);
    // The dictionary saved under the name, in whatever layout the JSON has;
    // Missing when the file is absent, unreadable, not JSON or not a
    // dictionary.
    static platform::Json jsonDictionaryWithFileName(const QString& fileName);
    // Removes the file (in the background; reads no longer see it at once).
    // False only for a refused name: a file that is not there is removed.
    static bool removeFileWithName(const QString& fileName);

    // Arrays of values (models save themselves as JSON values).
    static bool saveArray(const platform::Json& array, const QString& fileName);
    // An empty array when nothing was saved under the name; Missing when a
    // file is there but cannot be read back as an array.
    static platform::Json arrayWithFileName(const QString& fileName);
};
