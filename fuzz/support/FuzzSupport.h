#pragma once

#include "platform/foundation/Json.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Once per fuzzing process: a headless Qt application whose folders (data,
// cache, config, runtime) lie in a private temporary home, so that a target
// that writes files never touches the user's.
void startApp();
// A folder of that home that is empty at every call.
QString freshFolder(const QString& name);

// Writes the file whole; a failure stops the run, as it is no finding.
void writeFile(const QString& path, const QByteArray& content);

// The input as bytes, and split at its first newline (the second part empty
// when there is none): many targets take two texts.
QByteArray bytes(const uint8_t* data, size_t size);
std::pair<QByteArray, QByteArray> splitAtNewline(const QByteArray& input);

// Reads `json` and everything in it with every reader the app uses, the
// way models read loosely typed answers.
void readEveryWay(const platform::Json& json, int depth = 0);

} // namespace fuzzing

// Every target defines only the libFuzzer entry point; the application is
// started here before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
