#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QString>

#include <optional>

// The signed-in user's record file (mode 0600, in the app's private data
// folder), written by the background writer: a write handed over is what
// reads see from then on, and it is on the disk for good before the writer
// reports it done. The file wraps the record, so that a record whose tokens
// live in the keyring is told apart from a signed-out one: only the
// file's marker sends a reader to the keyring.
//
// Main thread only.
class KYUserInfoFile : public platform::HasLifetime {
public:
    explicit KYUserInfoFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    struct Contents {
        platform::Json record;
        // The record's tokens are in the keyring, not in the file.
        bool tokensInKeyring = false;
    };
    // What the file holds; nothing when there is no file or it cannot be
    // read (then the user starts signed out).
    std::optional<Contents> read();
    // Hands the record to the writer. `tokensInKeyring`: the record goes
    // without its tokens, which the keyring holds.
    void write(const platform::Json& record, bool tokensInKeyring);
    // Sign-out: the file goes (or, failing that, is left holding an empty
    // record), then whatever writes cut short left in the app's folders is
    // swept, off the main thread.
    void remove();

    // The file, as the last write or removal handed over leaves it, leaves
    // the tokens to the keyring.
    bool leavesTokensToKeyring() const { return leavesTokensToKeyring_; }

private:
    QString path_;
    bool leavesTokensToKeyring_ = false;
    // Writes and removals handed to the writer, so that only the latest
    // one's outcome counts.
    quint64 writesIssued_ = 0;
};
