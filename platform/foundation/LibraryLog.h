#pragma once

namespace platform {

// Whether the messages of the libraries under the app reach standard error:
// Qt's own logging categories (qt.*), the console of web pages (js), FFmpeg
// and the hardware video probing in the media module, and the web engine's
// Chromium. Hidden, standard error carries the app's own messages (and
// anything critical); a person who wants the rest asks for it at start.
//
// Qt's messages and those of its plugins are told from the app's own by
// their source: the app's code is built with QT_MESSAGELOGCONTEXT, so a
// message without a source file is a library's (critical ones always pass).
// Set once at start, before those libraries load: Qt's messages follow at
// once; the media and web modules read the choice when they load. Explicit
// choices in the environment (QT_LOGGING_RULES, LIBVA_MESSAGING_LEVEL,
// QTWEBENGINE_CHROMIUM_FLAGS) win. Shown until set.
class LibraryLog {
public:
    static void setShown(bool shown);
    static bool shown();
};

} // namespace platform
