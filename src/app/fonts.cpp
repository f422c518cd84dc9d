/*
 * Registers fallbacks for four Windows family names, so text that asks for one of them gets a
 * Liberation face first and a Noto Arabic face after it.
 */
#include "fonts.h"

#include <QFont>
#include <QStringList>

void installFontSubstitutions()
{
    const QString arabicSans = QStringLiteral("Noto Sans Arabic");
    const QString arabicSerif = QStringLiteral("Noto Naskh Arabic");
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), arabicSans});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Liberation Sans"), arabicSans});
    QFont::insertSubstitutions(QStringLiteral("MS Serif"), {QStringLiteral("Liberation Serif"), arabicSerif});
    // The mono face falls back to the sans Arabic face.
    QFont::insertSubstitutions(QStringLiteral("OCR A Extended"), {QStringLiteral("Liberation Mono"), arabicSans});
}
