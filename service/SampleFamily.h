#pragma once

#include <QSqlDatabase>

// Writes the sample family into a new, empty store, inside the caller's
// transaction: the mother and the father of the sample accounts, linked,
// with their baby; ten expert series with their guide and classes, every
// one with its pictures and content; the parents' collected series and
// classes; three weeks of tasks (last week, this week and next, by the
// service's days around `now`), those of past days mostly finished, with
// their finish records; and a few messages. False when a write failed.
bool seedSampleFamily(const QSqlDatabase& database, double now);
