#pragma once

// One test opened from the tests table: each question as the pupil built
// it in columns, as on the board, the right answer, the seconds, and the
// cause of each wrong one; a question left without judging says so.

#include "diagnosisqueries.h"

#include <QDialog>
#include <QList>

class QTableWidget;

namespace results {

// The cause keys the record keeps, named in Arabic (without their facts), the more specific first;
// "خطأ لم يُعرف سببه" when none explains the answer.
QString causesText(const QString &keys);
// The facts those causes name as slipped, "7 × 8", isolated left to right.
QString factsText(const QString &keys);

// The question and the answer in columns: the first number, the sign and the
// second beneath it, a rule, and the answer as typed, right-aligned.
QString columnWork(const record::TestAnswer &answer);

class TestView : public QDialog
{
    Q_OBJECT

public:
    TestView(const QList<record::TestAnswer> &answers, const QString &title, QWidget *parent = nullptr);

private:
    QTableWidget *m_table = nullptr;
};

} // namespace results
