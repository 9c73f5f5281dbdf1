#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Scheduler.h"

#include <QtDebug>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<UserDefaults*> madeStandard{nullptr};

} // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(AppDirs::dataDir() + "/Preferences.json");
    madeStandard.store(&defaults);
    return defaults;
}

void UserDefaults::flushStandard() {
    if (UserDefaults* defaults = madeStandard.load()) {
        defaults->flush();
    }
}

void UserDefaults::flushAtExit() {
    if (UserDefaults* defaults = madeStandard.load()) {
        if (auto written = defaults->synchronize(); !written.ok() && !defaults->isReadOnly()) {
            qWarning("preferences: %s", qPrintable(written.error().message));
        }
    }
    BackgroundWriter::shared().finish();
}

UserDefaults::UserDefaults(QString filePath) : path_(std::move(filePath)) {
    load();
}

UserDefaults::~UserDefaults() {
    if (madeStandard.load() == this) {
        madeStandard.store(nullptr);
    }
    if (!readOnly_) {
        (void)synchronize();
    }
}

void UserDefaults::load() {
    auto bytes = files::read(path_);
    if (!bytes.ok()) {
        if (bytes.error().code == ENOENT) {
            return; // nothing stored yet
        }
        // A failure that may well pass says nothing of the file: setting it
        // aside or writing over it would lose every preference in it.
        readOnly_ = true;
        qWarning("preferences: %s; changes are kept for this run only", qPrintable(bytes.error().message));
        return;
    }
    auto parsed = Json::parse(bytes.value());
    if (parsed.ok() && parsed.value().isObject()) {
        stored_ = parsed.value();
        return;
    }
    setAside();
}

void UserDefaults::setAside() {
    // Kept for a person to look at, beside any kept before; a new file is
    // started.
    for (int copy = 1; copy <= kMaxSetAside; ++copy) {
        const QString name = path_ + ".corrupt" + (copy == 1 ? QString() : "." + QString::number(copy));
        auto moved = files::moveWithoutReplacing(path_, name);
        if (moved.ok()) {
            qWarning("preferences: %s could not be read as preferences; set aside as %s", qPrintable(path_),
                     qPrintable(name));
            return;
        }
        if (moved.error().code != EEXIST) {
            // Still in the way: writing over it is what setting aside is for
            // avoiding.
            readOnly_ = true;
            qWarning("preferences: %s; changes are kept for this run only", qPrintable(moved.error().message));
            return;
        }
    }
    // Enough copies are kept already, and the earliest are the closest to
    // what the person had.
    if (auto removed = files::remove(path_); !removed.ok()) {
        readOnly_ = true;
        qWarning("preferences: %s; changes are kept for this run only", qPrintable(removed.error().message));
        return;
    }
    qWarning("preferences: %s could not be read as preferences and was dropped", qPrintable(path_));
}

Json UserDefaults::objectForKey(const QString& key) const {
    if (stored_.contains(key)) {
        return stored_.value(key);
    }
    return registered_.value(key);
}

QString UserDefaults::stringForKey(const QString& key) const {
    const Json value = objectForKey(key);
    return value.isString() || value.isNumber() ? value.stringValue() : QString();
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    return objectForKey(key).intValue();
}

double UserDefaults::doubleForKey(const QString& key) const {
    return objectForKey(key).doubleValue();
}

bool UserDefaults::boolForKey(const QString& key) const {
    return objectForKey(key).boolValue();
}

void UserDefaults::setObject(const Json& value, const QString& key) {
    if (value.isMissing() || value.isNull()) {
        if (!stored_.contains(key)) {
            return;
        }
        stored_.remove(key);
    } else {
        if (stored_.value(key) == value && stored_.value(key).type() == value.type()) {
            return;
        }
        stored_.set(key, value);
    }
    dirty_ = true;
    scheduleWrite();
}

void UserDefaults::scheduleWrite() {
    if (writeScheduled_ || readOnly_) {
        return;
    }
    writeScheduled_ = true;
    // At the end of this turn, after every other change it makes.
    Scheduler::main().async(lifetime_.owner(), [this] {
        writeScheduled_ = false;
        flush();
    });
}

void UserDefaults::flush() {
    if (!dirty_ || readOnly_) {
        return;
    }
    dirty_ = false;
    ++unconfirmed_;
    const quint64 issued = ++writesIssued_;
    BackgroundWriter::shared().write(path_, stored_.dump(), Durability::Record, lifetime_.owner(),
                                     [this, issued](const Result<void>& written) {
                                         --unconfirmed_;
                                         // A later write carries this one's changes too.
                                         if (!written.ok() && issued == writesIssued_) {
                                             dirty_ = true;
                                             qWarning("preferences: %s", qPrintable(written.error().message));
                                         }
                                     });
}

void UserDefaults::registerDefaults(const Json& defaults) {
    for (const auto& [key, value] : defaults.members()) {
        registered_.set(key, value);
    }
}

Result<void> UserDefaults::synchronize() {
    if (!dirty_ && unconfirmed_ == 0) {
        return {};
    }
    if (readOnly_) {
        return Error{QStringLiteral("UserDefaults"), EIO,
                     QStringLiteral("%1 could not be read at start and is not written over").arg(path_)};
    }
    // Written again whole even when only an earlier write's outcome is
    // unknown: this one supersedes it if it is still waiting, and follows
    // it otherwise.
    const quint64 issued = ++writesIssued_;
    auto written = BackgroundWriter::shared().writeAndWait(path_, stored_.dump(), Durability::Record);
    if (issued == writesIssued_) {
        dirty_ = !written.ok();
    }
    return written;
}

} // namespace platform
