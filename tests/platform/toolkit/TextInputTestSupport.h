#pragma once

// Typing into a window through its desktop host, the way a person at the
// keyboard does, and recording the notifications text controls post.
#include "platform/foundation/NotificationCenter.h"
#include "platform/toolkit/core/WindowHost.h"
#include "platform/toolkit/core/Window.h"
#include "tests/support/UiDriver.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QStringList>

#include <memory>
#include <vector>

namespace text_input_testing {

class Typist {
public:
    explicit Typist(std::shared_ptr<platform::Window> window) : host_(std::move(window)) {}

    platform::WindowHost& host() { return host_; }

    // Whether the host took it.
    bool press(int key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(&host_, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(&host_, &up);
        return down.isAccepted();
    }
    // Taps the field, as a person does to type into it, then types.
    void typeInto(testing_support::UiDriver& driver, const platform::View& field, const QString& text) {
        driver.tap(field);
        type(text);
    }
    // One key press for each character (an emoji is one press); only the
    // text matters to the controls.
    void type(const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            press(Qt::Key_unknown, text.mid(i, length));
            i += length - 1;
        }
    }
    void preedit(const QString& text) {
        QInputMethodEvent event(
            text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1, QVariant())});
        QCoreApplication::sendEvent(&host_, &event);
    }
    void commit(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(&host_, &event);
    }

private:
    platform::WindowHost host_;
};

// Every notification of one name, in order.
class NotificationLog {
public:
    explicit NotificationLog(const QString& name)
        : subscription_(platform::NotificationCenter::defaultCenter().addObserver(
            name, [this](const platform::Notification& n) { posted.push_back(n); })) {}

    std::vector<platform::Notification> posted;

    size_t count() const { return posted.size(); }

private:
    platform::Subscription subscription_;
};

} // namespace text_input_testing
