#pragma once

// Signing a person in and out for the app's tests, and the shared state
// every app test leaves behind as it found it.

#include "platform/foundation/Json.h"

#include <QString>

#include <optional>

class AccountEndpoints;
class KYUserInfo;
class LocalService;

namespace testing_support {

// The app's store of the signed-in person (KYUserInfo::sharedUserInfo()).
KYUserInfo& userStore();

// How a signed-in record saved straight into the store looks.
struct LocalSignIn {
    quint64 userID = 7;
    std::optional<QString> gender = {};       // "gender", left out when unset
    std::optional<bool> filledUpProfile = {}; // "filled_up_profile", left out when unset
    // "expires_in" as the absolute wall time this many seconds from now;
    // left out when unset. Negative for a token that has already expired.
    std::optional<double> expiresIn = {};
    // Whether to announce the change of login status afterwards.
    bool notify = false;
};

// The home screen's first-use guide counts as shown: it covers the window
// and takes every tap. Both sign-ins below mark it; a test of the guide
// removes the mark after signing in.
void markHomeGuideSeen();

// The record signInLocally saves (token type "Bearer", access token "acc",
// refresh token "ref").
platform::Json localSignInRecord(const LocalSignIn& options = {});

// Saves the record into KYUserInfo::sharedUserInfo() and checks that the
// store is signed in as options.userID; posts the login-status change when
// asked to.
void signInLocally(const LocalSignIn& options = {});

// Resets the shared store; posts the login-status change when asked to.
void signOutLocally(bool notify = false);

// A phone sign-in up to the record the sign-in screen would save: the SMS
// code is asked for as the screen does, read where the person would read
// it, and sent with the phone. Each wait is bounded.
struct PhoneSignIn {
    std::optional<bool> success; // unset when no answer came
    platform::Json record;       // what the completion handed over
    int calls = 0;               // how often the completion ran
};
PhoneSignIn requestPhoneSignIn(LocalService& service, AccountEndpoints& accounts, const QString& phone,
                               const QString& tempToken = {});

// The whole phone sign-in as the sign-in screen does it: the request above,
// then the record saved with KYAuthManager::authSuccess. Returns the record;
// Missing (with a test failure) when the sign-in did not succeed.
platform::Json signInByPhone(LocalService& service, AccountEndpoints& accounts, const QString& phone);

// One more request through the app's client (an SMS code for `phone`),
// waited for: the service has answered everything the app sent before it,
// so a request never sent by then is known not to come.
void flushAppRequests(const QString& phone);

// Resets what every app test must reset at its end: the signed-in store,
// the pending sign-in callback, the "from auth" mark, the HTTP client's
// authorization provider and invalid-token handler, and the shared
// analytics, push and share clients.
void resetSignedInApp();

// Calls resetSignedInApp() when it goes out of scope.
class SignedInAppReset {
public:
    SignedInAppReset() = default;
    SignedInAppReset(const SignedInAppReset&) = delete;
    SignedInAppReset& operator=(const SignedInAppReset&) = delete;
    ~SignedInAppReset() { resetSignedInApp(); }
};

} // namespace testing_support
