/*
 * Lists the desktop gestures that mean "go back". Each is a named action that sends synthetic key
 * or mouse events straight to a WindowHost through QCoreApplication::sendEvent, so a test can run
 * one check over every entry of kWaysBack. Delivery is synchronous: the host has handled each
 * event by the time its action returns.
 */
#pragma once

#include "platform/toolkit/core/WindowHost.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>

#include <functional>

namespace testing_support {

// The desktop's ways back, as a person at the keyboard and mouse uses them,
// sent to the window's host as Qt delivers them.
struct WayBack {
    const char* name;
    std::function<void(platform::WindowHost&)> use;
};

// Sends a press and then a release with the same key, modifiers and text, so handlers that act on
// either event see a whole keystroke. Escape passes its character as text and Alt+Left passes
// none.
inline void pressKey(platform::WindowHost& host, int key, Qt::KeyboardModifiers modifiers,
                     const QString& text = QString()) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&host, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&host, &up);
}

inline const WayBack kWaysBack[] = {
    {"Escape",
     [](platform::WindowHost& host) { pressKey(host, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")); }},
    {"Alt+Left", [](platform::WindowHost& host) { pressKey(host, Qt::Key_Left, Qt::AltModifier); }},
    {"mouse back button",
     [](platform::WindowHost& host) {
         const QPointF at(100, 300);
         // Both events start from one window-local point, and mapToGlobal gives the matching
         // screen position. On the press, BackButton is both the button that changed and the only
         // button held.
         QMouseEvent down(QEvent::MouseButtonPress, at, host.mapToGlobal(at), Qt::BackButton, Qt::BackButton,
                          Qt::NoModifier);
         QCoreApplication::sendEvent(&host, &down);
         // On the release no button is held any more, so the held-buttons state is NoButton while
         // BackButton is still the button that changed.
         QMouseEvent up(QEvent::MouseButtonRelease, at, host.mapToGlobal(at), Qt::BackButton, Qt::NoButton,
                        Qt::NoModifier);
         QCoreApplication::sendEvent(&host, &up);
     }},
};

} // namespace testing_support
