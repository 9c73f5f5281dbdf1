#pragma once

#include "kit/KYGender.h"

#include <QString>

// Texts that name the other parent are worded by the user's own role: a
// father's other parent is "妈妈", anybody else's (a mother's, or a user
// who never said) is "爸爸".
namespace KYFamilyWords {

inline QString otherParent(qint64 userGender) {
    return userGender == KYGenderMale ? QStringLiteral("妈妈") : QStringLiteral("爸爸");
}

} // namespace KYFamilyWords
