#pragma once

// The settings a school sets for every account of a computer, in
// column-arithmetic-quiz/settings.conf (INI) of the system's configuration
// folders ($XDG_CONFIG_DIRS, /etc/xdg by default). A pupil's own
// configuration folder is not read: it is not the school's to set there.
//
//   [record]
//   enabled=false      ; keep no progress record on this computer
//
//   [pupils]
//   shared=true        ; pupils share the account: each start asks who plays
//   locked=true        ; ... from the class list only, no new names typed

#include <QString>

namespace record {

// The system-wide settings file that applies, the first found in the order
// of the configuration folders, or an empty string when there is none.
QString systemSettingsFile();

// Whether this computer keeps a progress record; it does unless the
// system-wide settings turn it off.
bool recordingEnabled();

// Whether pupils share this computer's accounts, so that each start asks who
// is playing; off unless the system-wide settings turn it on.
bool pupilsShareAccounts();

// Whether only the school's class list may be chosen from (no new names).
bool pupilListLocked();

// A setting's text read as yes or no; anything unclear leaves the default.
bool settingIsOn(const QString &text, bool fallback);

} // namespace record
