// Shared main of every test program but those that need widgets (the web
// engine's): a headless Qt GUI application.
#include "tests/support/TestSupport.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    return testing_support::runTestProgram(
        argc, argv, [](int& count, char** values) { return std::make_unique<QGuiApplication>(count, values); });
}
