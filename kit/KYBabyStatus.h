#pragma once

#include <QtGlobal>

// Where the family stands: trying for a baby, expecting one (with a due
// date) or with a child (with a birthday).
enum KYBabyStatus : qint64 {
    KYBabyStatusPreparing = 0,
    KYBabyStatusExpectant = 1,
    KYBabyStatusHasChildren = 2,
};
