/*
 * Exercises KYLocalDataManager, which stores JSON dictionaries and arrays as files named by a
 * caller's string inside the app's temporary folder. The tests check how a name becomes a path,
 * that saves replace earlier contents and are read back equal, and that saved files are
 * pretty-printed and closed to group and others. They also check that absent, truncated or
 * wrong-kind files read as missing, and that names reaching outside the folder are refused by
 * every call. All tests share one folder on disk, so each uses names of its own; raw reads of a
 * saved file first wait for the shared background writer.
 */
#include "kit/KYLocalDataManager.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace ky_local_data_manager_test {

using platform::Json;

namespace {

// One name is saved twice, so the second save must replace the first file whole rather than merge
// keys into it.
TEST(KYLocalDataManager, DictionariesRoundTripThroughThePrivateTemporaryFolder) {
    const QString path = KYLocalDataManager::filePathWithStr("KYLUM_HOME_CACHE");
    // The path is the temporary folder, a slash and the name unchanged, e.g. tempDir() +
    // "/KYLUM_HOME_CACHE".
    EXPECT_EQ(path, platform::AppDirs::tempDir() + "/KYLUM_HOME_CACHE");

    // Non-ASCII text and an array mixing a number, a string and null check that values keep their
    // types and UTF-8 through the round trip.
    const Json first = Json::object({{"code", 0}, {"title", "中文"}, {"list", Json::array({1, "2", nullptr})}});
    ASSERT_TRUE(KYLocalDataManager::saveJsonDictionary(first, "KYLUM_HOME_CACHE"));
    EXPECT_EQ(KYLocalDataManager::jsonDictionaryWithFileName("KYLUM_HOME_CACHE"), first);

    const Json second = Json::object({{"id", 2}});
    ASSERT_TRUE(KYLocalDataManager::saveJsonDictionary(second, "KYLUM_HOME_CACHE"));
    EXPECT_EQ(KYLocalDataManager::jsonDictionaryWithFileName("KYLUM_HOME_CACHE"), second);
    // Saving an array as a dictionary returns false, and the read that follows shows the refused
    // save left the stored {"id": 2} in place.
    EXPECT_FALSE(KYLocalDataManager::saveJsonDictionary(Json::array({1}), "KYLUM_HOME_CACHE"));
    EXPECT_EQ(KYLocalDataManager::jsonDictionaryWithFileName("KYLUM_HOME_CACHE"), second);

    // Removed: gone for reads at once, and again without complaint.
    EXPECT_TRUE(KYLocalDataManager::removeFileWithName("KYLUM_HOME_CACHE"));
    // isMissing tells a name with no file apart from one holding an empty object.
    EXPECT_TRUE(KYLocalDataManager::jsonDictionaryWithFileName("KYLUM_HOME_CACHE").isMissing());
    // Removing a name whose file is already gone still counts as success.
    EXPECT_TRUE(KYLocalDataManager::removeFileWithName("KYLUM_HOME_CACHE"));
    // A name leading out of the folder is refused, even though removing an absent file is
    // otherwise accepted.
    EXPECT_FALSE(KYLocalDataManager::removeFileWithName("../escape"));
}

// Each case is saved under the same name and its bytes compared exactly: two-space indents, one
// member per line, empty containers kept on one line and a closing newline.
TEST(KYLocalDataManager, DictionariesAreWrittenPrettyPrintedForTheOwnerOnly) {
    struct Case {
        const char* what;
        Json dictionary;
        const char* text;
    };
    const Case cases[] = {
        {"empty", Json::object(), "{}\n"},
        {"flat, with JSON's own marks inside a text",
         Json::object({{"code", 0}, {"msg", R"(a "b", {c}: [d] \)"}, {"ok", true}}),
         "{\n"
         "  \"code\": 0,\n"
         R"(  "msg": "a \"b\", {c}: [d] \\",)"
         "\n"
         "  \"ok\": true\n"
         "}\n"},
        {"nested, with empty members",
         Json::object(
             {{"list", Json::array({1, Json::array(), Json::object(), nullptr})}, {"user", Json::object({{"id", 7}})}}),
         "{\n"
         "  \"list\": [\n"
         "    1,\n"
         "    [],\n"
         "    {},\n"
         "    null\n"
         "  ],\n"
         "  \"user\": {\n"
         "    \"id\": 7\n"
         "  }\n"
         "}\n"},
    };
    const QString path = KYLocalDataManager::filePathWithStr("pretty");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(KYLocalDataManager::saveJsonDictionary(c.dictionary, "pretty"));
        // The raw read below goes around the manager, so it first waits for the shared background
        // writer; without this it could see the bytes of an earlier case.
        platform::BackgroundWriter::shared().waitUntilIdle();
        const auto bytes = platform::files::read(path);
        ASSERT_TRUE(bytes.ok());
        EXPECT_EQ(bytes.value(), QByteArray(c.text));
        EXPECT_EQ(KYLocalDataManager::jsonDictionaryWithFileName("pretty"), c.dictionary);

        const QFileInfo file(path);
        const auto group = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
        const auto others = QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Masking with every group and other bit must leave no bits at all, so only the owner may
        // read, write or run the file.
        EXPECT_EQ(file.permissions() & (group | others), QFileDevice::Permissions());
    }

    // A file written compactly, as earlier versions of the app left it.
    const Json compact = Json::object({{"code", 0}, {"list", Json::array({1, "2"})}});
    // Written straight to disk, bypassing the manager, to show the reader accepts any valid JSON
    // layout, not only the pretty form it writes itself.
    ASSERT_TRUE(platform::files::writeAtomically(path, compact.dump()).ok());
    EXPECT_EQ(KYLocalDataManager::jsonDictionaryWithFileName("pretty"), compact);
    EXPECT_TRUE(KYLocalDataManager::removeFileWithName("pretty"));
}

TEST(KYLocalDataManager, MissingDamagedOrForeignFilesReadAsNone) {
    EXPECT_TRUE(KYLocalDataManager::jsonDictionaryWithFileName("never_saved").isMissing());

    const auto write = [](const char* name, const QByteArray& bytes) {
        ASSERT_TRUE(platform::files::writeAtomically(KYLocalDataManager::filePathWithStr(name), bytes).ok());
    };
    // Truncated JSON fails to parse and reads as missing rather than as a partial dictionary.
    write("damaged", R"({"code": 0, "title": )");
    // Valid JSON, but an array, so the dictionary read also gives missing.
    write("not_a_dictionary", "[1,2]");
    EXPECT_TRUE(KYLocalDataManager::jsonDictionaryWithFileName("damaged").isMissing());
    EXPECT_TRUE(KYLocalDataManager::jsonDictionaryWithFileName("not_a_dictionary").isMissing());
    // A damaged file is missing for the array read too, unlike a never-saved name, which gives an
    // empty array.
    EXPECT_TRUE(KYLocalDataManager::arrayWithFileName("damaged").isMissing());
}

// Each name is empty, goes up a level or holds a separator; for all four the path is empty and
// every save and read refuses.
TEST(KYLocalDataManager, NamesThatLeaveTheFolderAreRefused) {
    for (const char* name : {"", "..", "../escape", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(KYLocalDataManager::filePathWithStr(name).isEmpty());
        EXPECT_FALSE(KYLocalDataManager::saveJsonDictionary(Json::object({{"k", 1}}), name));
        EXPECT_FALSE(KYLocalDataManager::saveArray(Json::array({1}), name));
        EXPECT_TRUE(KYLocalDataManager::jsonDictionaryWithFileName(name).isMissing());
        EXPECT_TRUE(KYLocalDataManager::arrayWithFileName(name).isMissing());
    }
    // Confirms that none of the refused saves of "../escape" left a file named escape in the cache
    // folder.
    EXPECT_FALSE(platform::files::exists(platform::AppDirs::cacheDir() + "/escape"));
}

TEST(KYLocalDataManager, ArraysRoundTripAndANameNeverSavedGivesAnEmptyArray) {
    const Json never = KYLocalDataManager::arrayWithFileName("array_never_saved");
    EXPECT_TRUE(never.isArray());
    EXPECT_TRUE(never.isEmpty());

    const Json items = Json::array({Json::object({{"id", 1}}), "two", 3});
    ASSERT_TRUE(KYLocalDataManager::saveArray(items, "saved_array"));
    EXPECT_EQ(KYLocalDataManager::arrayWithFileName("saved_array"), items);
}

} // namespace

} // namespace ky_local_data_manager_test
