#include "systemsettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace record {

QString systemSettingsFile()
{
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
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("yes") || word == QLatin1String("on")
        || word == QLatin1String("1"))
        return true;
    if (word == QLatin1String("false") || word == QLatin1String("no") || word == QLatin1String("off")
        || word == QLatin1String("0"))
        return false;
    return fallback;
}

bool recordingEnabled()
{
    const QString file = systemSettingsFile();
    if (file.isEmpty())
        return true;
    const QSettings settings(file, QSettings::IniFormat);
    return settingIsOn(settings.value(QStringLiteral("record/enabled")).toString(), true);
}

namespace {

bool systemSetting(const char *key, bool fallback)
{
    const QString file = systemSettingsFile();
    if (file.isEmpty())
        return fallback;
    const QSettings settings(file, QSettings::IniFormat);
    return settingIsOn(settings.value(QLatin1String(key)).toString(), fallback);
}

} // namespace

bool pupilsShareAccounts()
{
    return systemSetting("pupils/shared", false);
}

bool pupilListLocked()
{
    return systemSetting("pupils/locked", false);
}

} // namespace record
