/*
 * Turns a stored answer into the diagnosis engine's judged answer, and a systematic mistake into
 * the name, formulas and sentence the results show, with every digit passed through shownDigits.
 */
#include "mistakes.h"

#include "diagnosis.h"
#include "texts.h"

namespace results {

diagnosis::JudgedAnswer judgedAnswer(quiz::Operation operation, qint32 num1, qint32 num2, const QString &answerText,
                                     bool right)
{
    diagnosis::JudgedAnswer answer;
    answer.question = {operation, num1, num2};
    answer.answer = answerText.toStdString();
    // A right answer is only marked right; diagnose runs for wrong answers alone.
    if (right)
        answer.diagnosis.right = true;
    else
        answer.diagnosis = diagnosis::diagnose(answer.question, answer.answer);
    return answer;
}

QString mistakeName(const diagnosis::SystematicMistake &mistake)
{
    // A copy with its fact cleared, so arabic() writes the cause without the slip's fact while the
    // mistake passed in keeps it.
    diagnosis::Pattern name = mistake.pattern;
    name.fact.reset();
    return QString::fromStdString(name.arabic());
}

QStringList mistakeFormulas(const diagnosis::SystematicMistake &mistake)
{
    QStringList formulas;
    if (mistake.pattern.fact)
        formulas << shownDigits(QString::fromStdString(diagnosis::factText(*mistake.pattern.fact)));
    for (const diagnosis::Example &example : mistake.examples)
        formulas << shownDigits(QString::fromStdString(diagnosis::equationText(
            example.question.operation, example.question.num1, example.question.num2, example.answer)));
    return formulas;
}

QString mistakeSentence(const diagnosis::SystematicMistake &mistake)
{
    return shownDigits(QString::fromStdString(mistake.arabicSentence()));
}

} // namespace results
