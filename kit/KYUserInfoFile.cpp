#include "kit/KYUserInfoFile.h"

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"

#include <QFileInfo>
#include <QtDebug>

namespace {

const QString kFileRecordKey = QStringLiteral("record");
const QString kFileTokensInKeyringKey = QStringLiteral("tokens_in_keyring");

} // namespace

std::optional<KYUserInfoFile::Contents> KYUserInfoFile::read() {
    if (!platform::files::exists(path_)) {
        return std::nullopt;
    }
    const auto data = platform::files::read(path_);
    if (!data) {
        qWarning("KYUserInfo: the record file could not be read");
        return std::nullopt;
    }
    const auto file = platform::Json::parse(*data);
    if (!file || !file->value(kFileRecordKey).isObject()) {
        qWarning("KYUserInfo: the record file is not readable; starting signed out");
        return std::nullopt;
    }
    Contents contents{file->value(kFileRecordKey), file->value(kFileTokensInKeyringKey).boolValue()};
    leavesTokensToKeyring_ = contents.tokensInKeyring;
    return contents;
}

void KYUserInfoFile::write(const platform::Json& record, bool tokensInKeyring) {
    platform::Json file = platform::Json::object();
    file.set(kFileRecordKey, record);
    if (tokensInKeyring) {
        file.set(kFileTokensInKeyringKey, true);
    }
    // The write's outcome does not change the record in memory. Reads see
    // the file as written from now on, so it counts as leaving the tokens
    // out until the writer says otherwise; only the latest write's outcome
    // tells what the file holds.
    const quint64 written = ++writesIssued_;
    const auto folder = platform::files::ensurePrivateFolder(QFileInfo(path_).absolutePath());
    if (!folder) {
        qWarning("KYUserInfo: the record file could not be written (%s)", qPrintable(folder.error().message));
        leavesTokensToKeyring_ = false;
        return;
    }
    leavesTokensToKeyring_ = tokensInKeyring;
    platform::BackgroundWriter::shared().write(path_, file.dump(), platform::Durability::Record, lifetime().owner(),
                                               [this, written](const platform::Result<void>& outcome) {
                                                   if (outcome) {
                                                       return;
                                                   }
                                                   qWarning("KYUserInfo: the record file could not be written (%s)",
                                                            qPrintable(outcome.error().message));
                                                   if (written == writesIssued_) {
                                                       leavesTokensToKeyring_ = false;
                                                   }
                                               });
}

void KYUserInfoFile::remove() {
    const quint64 removed = ++writesIssued_;
    auto& writer = platform::BackgroundWriter::shared();
    writer.remove(
        path_, platform::Durability::Record, lifetime().owner(),
        [this, removed](const platform::Result<void>& outcome) {
            // The old record must not come back at the next start;
            // a write since then has replaced it already.
            if (outcome || removed != writesIssued_) {
                return;
            }
            const platform::Json emptyFile = platform::Json::object({{kFileRecordKey, platform::Json::object()}});
            platform::BackgroundWriter::shared().write(
                path_, emptyFile.dump(), platform::Durability::Record, lifetime().owner(),
                [](const platform::Result<void>& cleared) {
                    if (!cleared) {
                        qWarning("KYUserInfo: the signed-out record could not be cleared on disk");
                    }
                });
        });
    // What writes cut short left behind may hold the signed-out user's
    // record; swept after the removal.
    writer.removeStaleTemporaries();
    leavesTokensToKeyring_ = false;
}
