#include "translations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installArabicTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    const bool found = translator->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (!found || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    // An Arabic translation turns the whole program right to left; the board
    // keeps the left-to-right geometry it was designed in, and only message
    // boxes with Arabic text are laid out right to left.
    if (qobject_cast<QGuiApplication *>(&app))
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return true;
}
