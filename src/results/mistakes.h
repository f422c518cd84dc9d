#pragma once

// A pupil's systematic mistakes as the results find and write them: the
// facts tab, the class view's grid and the PDF report alike.

#include "diagnosisqueries.h"
#include "systematic.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace results {

// One first judgement as the engine takes it; a wrong one is diagnosed here.
diagnosis::JudgedAnswer judgedAnswer(quiz::Operation operation, qint32 num1, qint32 num2, const QString &answerText,
                                     bool right);

// The cause alone, "ينسى الحمل في الجمع", without the fact a slip names.
QString mistakeName(const diagnosis::SystematicMistake &mistake);
// The fact a slip names, if any, then the pupil's two answers: "7 × 8",
// "47 + 38 = 75", each in the school's digits and not isolated.
QStringList mistakeFormulas(const diagnosis::SystematicMistake &mistake);
// The whole sentence, each formula in a left-to-right isolate, for a screen
// reader: "ينسى الحمل في الجمع: 47 + 38 = 75، 56 + 29 = 75".
QString mistakeSentence(const diagnosis::SystematicMistake &mistake);

} // namespace results
