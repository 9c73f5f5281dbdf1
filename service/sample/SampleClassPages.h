#pragma once

namespace sql {
class Connection;
}

// Writes the sample plans the class pages are shown with into a store that
// holds the sample lessons, inside the caller's transaction: a plan of
// twelve classes of both kinds with its guide (voices, inline videos, a
// body of fifty items, a video class with only its materials, classes
// whose learners left no picture), nine finish records of both parents on
// its first class, a plan whose guide is empty, and a video class outside
// any plan. Its records lie on days long past, so no week's figures move.
// False when a write failed.
bool seedSampleClassPages(sql::Connection& sql);
