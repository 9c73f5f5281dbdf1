#pragma once

#include "kit/KYViewController.h"

#include "platform/foundation/Json.h"

#include <QString>

class KYLoginView;

// What the sign-in and verify-phone screens do alike.
namespace KYLoginFlow {

// The end of a sign-in attempt on `screen`. Failure: the error notice, the
// form untouched. Success on the window's root stack: the record is saved
// and the window gets its next root. Success in a presentation of the login
// gate: the presentation goes first, then the record is saved, whose
// notification lets the gate go on.
void loginCompletion(KYViewController& screen, bool success, const platform::Json& loginInfo);

// A code request's failure: the server's message, when there is one, and
// the send button ready again.
void codeRequestFailed(KYViewController& screen, KYLoginView& form, const QString& message);

// Closes the keyboard of the screen's window.
void endKeyBoard(KYViewController& screen);

} // namespace KYLoginFlow
