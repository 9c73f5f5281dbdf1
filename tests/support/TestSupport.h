#pragma once

#include <QString>

namespace testing_support {

// A fresh folder for one test, inside this test process's private home
// (never the shared /tmp). Removed with the process's home at exit.
QString makeTestFolder(const QString& name);

// The private home that the test main set the XDG folders to.
QString testHome();

} // namespace testing_support
