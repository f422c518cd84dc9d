#pragma once

// The settings a school sets for every account of a computer, in
// column-arithmetic-quiz/settings.conf (INI) of the system's configuration
// folders ($XDG_CONFIG_DIRS, /etc/xdg by default). A pupil's own
// configuration folder is not read: it is not the school's to set there.
//
//   [record]
//   enabled=false      ; keep no progress record on this computer
//   [board]
//   digits=arabic-indic ; western (the default), arabic-indic, or locale:
//                       ; as the desktop's language writes its numbers
//   [pupils]
//   shared=true        ; pupils share the account: each start asks who plays
//   locked=true        ; ... from the class list only, no new names typed
//   [review]
//   always=true         ; every test a review test when a pupil has items due
//   [results]
//   fluent-seconds=3    ; a fact, or each digit of an answer, given in less is
//                       ; fluent (the default 3): the facts tab and review items alike
//   [server]
//   service=lab         ; the class server, a service of pg_service.conf
//                       ; (its other settings are the class server's own)

#include "rules.h"

#include <QString>

class QLocale;
class QTextStream;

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

// Whether the school makes every test a review test when items are due.
bool reviewAlways();

// The class server's service the school names, or an empty string where this
// computer has none.
QString classServerService();

// The fluency threshold of review items, in seconds for each digit of the
// answer: the one fluentSeconds() gives the facts tab.
double reviewSecondsPerDigit();

// A setting's text read as yes or no; anything unclear leaves the default.
bool settingIsOn(const QString &text, bool fallback);

// The digits the school has the board, the results and the reports write
// numbers in. No setting gives Western digits; a value that is none of the
// three gives them too, with one line on `err` naming the file and the value.
quiz::DigitSet boardDigitSet(QTextStream &err);
quiz::DigitSet digitSetFromFile(const QString &file, const QLocale &systemLocale, QTextStream &err);

// Arabic-Indic where the locale writes its numbers in them (ar_EG, ar_SA,
// ar_IQ...) or in Persian ones, Western otherwise (ar_MA, ar_AE, en...).
quiz::DigitSet digitSetOfLocale(const QLocale &locale);

// The seconds under which a fact counts as fluent; a value that is not a
// positive number leaves the default, kDefaultFluentSeconds.
inline constexpr double kDefaultFluentSeconds = 3.0;
double fluentSecondsFromFile(const QString &file);
double fluentSeconds();

} // namespace record
