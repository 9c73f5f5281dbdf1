#pragma once

#include "service/store/SqlConnection.h"

#include <QStringList>

#include <vector>

// The store's one list of schema versions. Each step brings the schema to
// its version, recorded in the file's user_version, and runs in one
// transaction with the sample data it brings: the first makes the course
// and planning side with a sample family, the second adds the media and
// learners with the sample lessons, the third the accounts (users, their
// social accounts, temporary tokens and grants) with the sample accounts,
// the fourth the limits on validation codes and the pictures' titles, the
// fifth the requests that link two parents and the system messages, the
// sixth the uploads, the seventh the sample plans of the class pages, the
// eighth a busy day of the sample mother, the ninth the uploads' daily
// counts and ages, the tenth brings tasks stranded in a family their
// parent left back to that parent, the eleventh gives every series and
// class a share address.
// Steps are only ever added: a step that shipped never changes.
namespace store_schema {

// The statements of each step, version 1 first.
const std::vector<QStringList>& steps();
// Writes the sample data of a version's step, inside its transaction;
// false when a write failed.
bool seed(int version, sql::Connection& sql, double now);

} // namespace store_schema
