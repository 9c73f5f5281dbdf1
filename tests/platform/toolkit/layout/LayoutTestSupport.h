/*
 * Two test helpers: ContentView reports whatever intrinsic size the test gives it, and
 * WarningCatcher installs a Qt message handler that gathers warnings into one static list until
 * the catcher is destroyed.
 */
#pragma once

#include "platform/toolkit/core/View.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace layout_testing {

// A label stand-in: its intrinsic size is whatever the test sets.
class ContentView : public platform::View {
public:
    explicit ContentView(QSizeF content = QSizeF(platform::kNoIntrinsicMetric, platform::kNoIntrinsicMetric))
        : content_(content) {}
    QSizeF intrinsicContentSize() const override { return content_; }
    void setContent(QSizeF content) {
        content_ = content;
        // Tells the view its intrinsic size changed, so the next layout reads the new value.
        invalidateIntrinsicContentSize();
    }

private:
    QSizeF content_;
};

// Collects qWarning output while it lives.
class WarningCatcher {
public:
    WarningCatcher() { previous_ = qInstallMessageHandler(&WarningCatcher::handle); }
    ~WarningCatcher() {
        qInstallMessageHandler(previous_);
        messages().clear();
    }
    static std::vector<QString>& messages() {
        static std::vector<QString> list;
        return list;
    }

private:
    // Only warnings are kept; other message types are neither stored nor passed on to the previous
    // handler.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) {
            messages().push_back(text);
        }
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace layout_testing
