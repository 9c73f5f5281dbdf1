// The web engine's test program has a main of its own: the engine needs its
// sandbox settled and its graphics contexts shared before the application
// exists.
#include "platform/web/WebView.h"
#include "tests/support/TestSupport.h"
#include "tests/webengine/TestCertificate.h"

#include <QGuiApplication>

#include <unistd.h>

int main(int argc, char** argv) {
    // The engine's sandbox refuses to run as root (containers, CI).
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The test pages' certificate, made for this run: trusted by the one
    // profile the program's web views share, which the first view fixes.
    platform::WebView::trustCertificate(testing_support::testCertificate().certificatePem);
    return testing_support::runTestProgram(argc, argv,
                                           [](int& count, char** values) -> std::unique_ptr<QGuiApplication> {
                                               return std::make_unique<QGuiApplication>(count, values);
                                           });
}
