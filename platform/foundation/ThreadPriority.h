#pragma once

namespace platform {

// Threads that work for the interface give way to it.
//
// When the interface thread wakes (a frame, a tap, a timer) while every
// core is busy, the kernel would otherwise queue it behind whichever
// thread got there first: a picture's decode, the service's answer, a
// video's decoder. Threads that call giveWayToInterface() run at a lower
// priority, so the interface thread goes first and they take the cores it
// leaves; they still share the machine fairly with other programs' work
// of their own kind. Threads a lowered thread starts inherit its priority,
// which covers the threads libraries make behind our backs (the media
// engine's decoders, say).
//
// Called on the thread itself, typically first thing in its body. Never
// raises a priority and does nothing on the interface thread.
void giveWayToInterface();

// The lowered threads' nice value (the interface thread's is 0).
inline constexpr int kBackgroundNice = 5;

} // namespace platform
