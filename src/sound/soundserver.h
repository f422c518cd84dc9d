#pragma once

#include <chrono>

// Whether the sound server answers in time. Qt Multimedia connects to it the
// first time a sound is ready to play, on the program's own thread, and waits
// as long as libpulse does: a server that takes the connection and never
// answers would freeze the window for half a minute. A quick look first lets
// the player stay silent instead. No server at all, or one that refuses, is
// an answer: Qt finds that out at once by itself.
enum class SoundServer { Answers, Refuses, Mute };
SoundServer probeSoundServer(std::chrono::milliseconds patience);
