#pragma once

// Ends the process with `code` once main's own objects are gone, without the
// libraries' clean-up that would follow main's return.
//
// Qt Multimedia 6.4 workaround: at that clean-up it disconnects from PulseAudio
// while its connection thread is still at work, which now and then crashes a
// program that has played sound on its way out (about 3 ends in 100). Nothing
// of ours is left to tidy; the system takes back the rest. Once Debian ships a
// Qt Multimedia without that race, main can simply return.
[[noreturn]] void leaveProcess(int code);
