#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

// What kylum-service runs with, from its arguments and a settings file
// (JSON), the arguments winning. Nothing is built in but the address
// (loopback): the store, the port, the key every client must send and the
// client secret of sign-ins must be given. Errors name what is missing or
// wrong, never a value.
//
//   --settings FILE       {"store": ..., "address": ..., "port": ...,
//                          "access_key": ..., "client_secret": ...}
//   --store PATH          the store's file (made owner-only, with its folder)
//   --address ADDRESS     the one address to listen on; 127.0.0.1 by default
//   --port PORT           0 lets the system pick one
//   --access-key KEY      at least kMinKeyLength visible ASCII characters
//   --client-secret TEXT
//
// Arguments are seen by every user of the machine in the process list:
// the secrets belong in the settings file, which must then be its owner's
// alone.
struct ProgramSettings {
    static constexpr qsizetype kMinKeyLength = 16;

    QString storePath;
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 0;
    QByteArray accessKey;
    QString clientSecret;

    // The arguments without the program's name.
    static platform::Result<ProgramSettings> fromArguments(const QStringList& arguments);
    static QString usage();
    // Whether the arguments ask for the usage.
    static bool asksForHelp(const QStringList& arguments);
};
