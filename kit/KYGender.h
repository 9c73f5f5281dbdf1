#pragma once

#include <QtGlobal>

// Gender of the user, the spouse and the baby; also the parent role
// (a mother is Female, a father Male). Stored as a signed 64-bit code so any
// value the service or a caller hands over survives; unknown codes read as
// Unknown where a word is needed.
enum KYGender : qint64 {
    KYGenderUnknown = 0,
    KYGenderFemale = 1,
    KYGenderMale = 2,
};
