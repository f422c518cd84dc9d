#pragma once

// The settings a school sets for every account of a computer, in
// column-arithmetic-quiz/settings.conf (INI) of the system's configuration
// folders ($XDG_CONFIG_DIRS, /etc/xdg by default). A pupil's own
// configuration folder is not read: it is not the school's to set there.
//
//   [record]
//   enabled=false      ; keep no progress record on this computer

#include <QString>

namespace record {

// The system-wide settings file that applies, the first found in the order
// of the configuration folders, or an empty string when there is none.
QString systemSettingsFile();

// Whether this computer keeps a progress record; it does unless the
// system-wide settings turn it off.
bool recordingEnabled();

// A setting's text read as yes or no; anything unclear leaves the default.
bool settingIsOn(const QString &text, bool fallback);

} // namespace record
