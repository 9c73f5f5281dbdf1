#include "tests/support/TestSupport.h"

#include <QDir>
#include <QUuid>

namespace testing_support {

QString testHome() {
    return qEnvironmentVariable("KYLUM_TEST_HOME");
}

QString makeTestFolder(const QString& name) {
    const QString path = testHome() + "/" + name + "-" + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(path);
    return path;
}

} // namespace testing_support
