#include "fonts.h"

#include <QFont>
#include <QStringList>

void installFontSubstitutions()
{
    // Naskh is the hand children learn to write, and its widths are close to
    // those the design was laid out with, so captions fit their boxes.
    const QString arabic = QStringLiteral("Noto Naskh Arabic");
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), arabic});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Liberation Sans"), arabic});
    QFont::insertSubstitutions(QStringLiteral("MS Serif"), {QStringLiteral("Liberation Serif"), arabic});
    QFont::insertSubstitutions(QStringLiteral("OCR A Extended"), {QStringLiteral("Liberation Mono"), arabic});
}
