/*
 * Reads the school's INI settings file from the system configuration folders, skipping the pupil's
 * own, and turns its values into the program's settings. Each reader finds and opens the file
 * anew, so a change to the file counts from the next call. A missing file or key leaves each
 * setting at its default.
 */
#include "systemsettings.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

namespace record {

QString systemSettingsFile()
{
    // The writable folder is the account's own. The other folders come in their search order, and
    // the first one that holds the file wins.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString &folder : folders) {
        if (folder == own)
            continue;
        const QString file = folder + QStringLiteral("/column-arithmetic-quiz/settings.conf");
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

bool settingIsOn(const QString &text, bool fallback)
{
    // Case and surrounding spaces do not count: " Yes " is on, "OFF" is off, and an empty or
    // unknown word such as "maybe" gives the fallback.
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("yes") || word == QLatin1String("on")
        || word == QLatin1String("1"))
        return true;
    if (word == QLatin1String("false") || word == QLatin1String("no") || word == QLatin1String("off")
        || word == QLatin1String("0"))
        return false;
    return fallback;
}

namespace {

bool systemSetting(const char *key, bool fallback)
{
    const QString file = systemSettingsFile();
    if (file.isEmpty())
        return fallback;
    const QSettings settings(file, QSettings::IniFormat);
    // A missing key reads as an empty string and so gives the fallback.
    return settingIsOn(settings.value(QLatin1String(key)).toString(), fallback);
}

} // namespace

bool recordingEnabled()
{
    return systemSetting("record/enabled", true);
}

bool reviewAlways()
{
    const QString file = systemSettingsFile();
    if (file.isEmpty())
        return false;
    const QSettings settings(file, QSettings::IniFormat);
    return settingIsOn(settings.value(QStringLiteral("review/always")).toString(), false);
}

QString classServerService()
{
    const QString file = systemSettingsFile();
    if (file.isEmpty())
        return {};
    const QSettings settings(file, QSettings::IniFormat);
    return settings.value(QStringLiteral("server/service")).toString().trimmed();
}

double reviewSecondsPerDigit()
{
    return fluentSeconds();
}

quiz::DigitSet digitSetOfLocale(const QLocale &locale)
{
    const QString three = locale.toString(3);
    // The locale's 3 is compared with U+0663 and U+06F3, the Arabic-Indic and the extended
    // Arabic-Indic (Persian) digit three.
    const bool arabicIndic = three == QString(QChar(0x0663)) || three == QString(QChar(0x06F3));
    return arabicIndic ? quiz::DigitSet::ArabicIndic : quiz::DigitSet::Western;
}

quiz::DigitSet digitSetFromFile(const QString &file, const QLocale &systemLocale, QTextStream &err)
{
    // No file and no key give Western digits with no message; only a value that names none of the
    // three is reported.
    if (file.isEmpty())
        return quiz::DigitSet::Western;
    const QSettings settings(file, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("board/digits"));
    if (!value.isValid())
        return quiz::DigitSet::Western;
    // An unquoted comma makes QSettings read a list; it is still one value here.
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                                   : value.toString();
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("western"))
        return quiz::DigitSet::Western;
    if (word == QLatin1String("arabic-indic"))
        return quiz::DigitSet::ArabicIndic;
    if (word == QLatin1String("locale"))
        return digitSetOfLocale(systemLocale);
    // A value such as arabic-indic,locale is read as a list and joined again, names none of the
    // three, and lands here.
    err << file << QStringLiteral(": [board] digits=\"") << text
        << QStringLiteral("\" is none of western, arabic-indic, locale; numbers are written in Western digits")
        << Qt::endl;
    return quiz::DigitSet::Western;
}

quiz::DigitSet boardDigitSet(QTextStream &err)
{
    return digitSetFromFile(systemSettingsFile(), QLocale::system(), err);
}

bool pupilsShareAccounts()
{
    return systemSetting("pupils/shared", false);
}

bool pupilListLocked()
{
    return systemSetting("pupils/locked", false);
}

double fluentSecondsFromFile(const QString &file)
{
    if (file.isEmpty())
        return kDefaultFluentSeconds;
    const QSettings settings(file, QSettings::IniFormat);
    bool ok = false;
    const double seconds = settings.value(QStringLiteral("results/fluent-seconds")).toString().trimmed().toDouble(&ok);
    // Only a number strictly between 0 and 600 counts: "2.5" gives 2.5, while "0", "600", "-1" and
    // "abc" all give the default of 3.
    return ok && seconds > 0 && seconds < 600 ? seconds : kDefaultFluentSeconds;
}

double fluentSeconds()
{
    return fluentSecondsFromFile(systemSettingsFile());
}

} // namespace record
