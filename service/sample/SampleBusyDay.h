#pragma once

#include "service/store/SqlConnection.h"

// Writes, inside the caller's transaction, a day on which the sample
// mother already holds nine tasks, one short of the most a parent may hold:
// the Wednesday five weeks after the week of `now` (by the service's days),
// beyond the sample family's three planned weeks. Nothing is written when
// the mother belongs to no family. False when a write failed.
bool seedSampleBusyDay(sql::Connection& sql, double now);

// The day seedSampleBusyDay fills, as the first second of that day.
qint64 sampleBusyDay(double now);
