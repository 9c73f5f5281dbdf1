#pragma once

#include "service/store/SqlConnection.h"

// Writes the sample family into a new, empty store, inside the caller's
// transaction: the mother and the father of the sample accounts, linked,
// with their baby; ten expert series with their guide and classes, every
// one with its pictures and content; the parents' collected series and
// classes; three weeks of tasks (last week, this week and next, by the
// service's days around `now`), those of past days mostly finished, with
// their finish records; and a few messages. False when a write failed.
bool seedSampleFamily(sql::Connection& sql, double now);

// Writes the sample lessons into a store that holds the sample family,
// inside the caller's transaction: the voice recordings and videos the
// service serves (the files are the project's own, under resources/media),
// a plan of video classes and image-and-text classes whose pages hold every
// kind of item (paragraphs, links into the app and to the web, pictures of
// several sizes, recordings, videos) with its guide class, further plans
// enough for a second page of the plan list, and the parents who learnt
// each class. False when a write failed.
bool seedSampleLessons(sql::Connection& sql);

// Writes the sample accounts into the store, inside the caller's
// transaction: the mother and the father, linked, a parent who has not
// filled in the first-run identity yet, and the father's WeChat account.
// Ids of new accounts follow every user id the store already names, so a
// new account never meets data an earlier one left. False when a write
// failed.
bool seedSampleAccounts(sql::Connection& sql);
