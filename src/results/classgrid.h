#pragma once

// The class view's pupils by operation: for each pupil and each of the four
// operations the share answered right, the digits correct per minute and the
// systematic mistakes, coloured by the share as the facts grid is and the
// pupils who most need help first; beneath it the class's systematic
// mistakes and how many pupils make each. Shown in the class view only.

#include "classgridqueries.h"
#include "recordqueries.h"
#include "systematic.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QLabel;
class QTableWidget;

namespace results {

// One pupil's first judgements of one operation.
struct OperationFigures
{
    int answered = 0;
    int right = 0;
    qint64 digitsCorrect = 0; // over the answers diagnosed
    double secondsDiagnosed = 0;
    std::vector<diagnosis::SystematicMistake> mistakes;

    double accuracy() const { return answered > 0 ? double(right) / answered : 0.0; }
    std::optional<double> digitsPerMinute() const;
};

struct PupilFigures
{
    record::Pupil pupil;
    std::array<OperationFigures, 4> operations; // in kOperations' order
    // The lowest share right of the operations answered; none for a pupil
    // with no answers chosen.
    std::optional<double> lowestAccuracy() const;
    int mistakeCount() const;
};

struct ClassMistake
{
    diagnosis::Pattern pattern;
    QStringList pupils; // their names, in the grid's order
};

struct ClassFigures
{
    // Who most needs help first: the lowest share right in any operation,
    // then more systematic mistakes, then the name; pupils with no answers last.
    QList<PupilFigures> pupils;
    // Made by the most pupils first.
    QList<ClassMistake> mistakes;
};

ClassFigures classFigures(const QList<record::Pupil> &pupils, const QList<record::PupilOperationSums> &sums,
                          const QList<record::PupilMistakes> &mistakes);
// The figures of the pupils and tests `filter` chooses, as the tab shows them.
ClassFigures classFigures(const record::RecordQueries &queries, const record::Filter &filter);

// What a cell says to a screen reader and on hover.
QString cellDescription(const PupilFigures &pupil, quiz::Operation operation);

class ClassGridTab : public QWidget
{
    Q_OBJECT

public:
    explicit ClassGridTab(QWidget *parent = nullptr);
    void fill(const record::RecordQueries &queries, const record::Filter &filter);
    void clear();

signals:
    // Enter or a double-click on a pupil's row: the window then shows that
    // pupil's tests, charts and facts.
    void pupilChosen(const QString &login);

private:
    void showPupils(const QList<PupilFigures> &pupils);
    void showMistakes(const QList<ClassMistake> &mistakes);

    QLabel *m_legend = nullptr;
    QTableWidget *m_grid = nullptr;
    QTableWidget *m_mistakes = nullptr;
};

} // namespace results
