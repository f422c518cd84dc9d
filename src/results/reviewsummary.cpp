/*
 * Builds each pupil's review figures from the record's database and shows them as a table row or
 * as a section of the PDF report. reviewByPupil replays every pupil's review answers into one
 * review::Schedule per login to get the item counts. It then tallies the answers review tests
 * brought back into reviewed and kept. retentionText turns those two numbers into a percentage,
 * and both reviewHtml and fillReviewTable use it. makeReviewTable makes the five-column table that
 * fillReviewTable then fills.
 */
#include "reviewsummary.h"

#include "reviewanswers.h"
#include "texts.h"

#include <QHeaderView>
#include <QTableWidget>

#include <map>

namespace results {

QList<PupilReview> reviewByPupil(const QSqlDatabase &db, const review::Clock &clock, double secondsPerDigit)
{
    // A std::map keyed by login keeps the pupils sorted by login. try_emplace builds a Schedule
    // from the clock and secondsPerDigit only the first time a login appears; each later answer of
    // that pupil feeds the same schedule, in the order reviewAnswersOfEveryone returns them.
    std::map<std::string, review::Schedule> schedules;
    for (const review::PupilAnswer &entry : record::reviewAnswersOfEveryone(db))
        schedules.try_emplace(entry.pupil, clock, secondsPerDigit).first->second.answered(entry.answer);
    // operator[] creates an entry with default counts for a pupil who has reviewed answers but no
    // schedule, so such a pupil still gets a row.
    std::map<std::string, PupilReview> pupils;
    for (const auto &[login, schedule] : schedules)
        pupils[login].items = schedule.counts();
    for (const review::PupilAnswer &entry : record::reviewedAnswersOfEveryone(db)) {
        PupilReview &pupil = pupils[entry.pupil];
        ++pupil.reviewed;
        // Only answers that are both right and in time by secondsPerDigit count as kept; three
        // such answers out of four reviewed give kept 3, reviewed 4.
        pupil.kept += review::isRightAndFluent(entry.answer, secondsPerDigit) ? 1 : 0;
    }
    QList<PupilReview> list;
    // The login is filled in only here, from the map key, so the list follows the map's login
    // order.
    for (auto &[login, pupil] : pupils) {
        pupil.login = QString::fromStdString(login);
        list << pupil;
    }
    return list;
}

QString retentionText(const PupilReview &pupil)
{
    // A pupil with no reviewed answers gets a dash, which also keeps the division below from
    // dividing by zero.
    if (pupil.reviewed == 0)
        return QStringLiteral("—");
    // With kept 3 and reviewed 4 this is 75.0, which percentText rounds to 75%.
    return percentText(100.0 * pupil.kept / pupil.reviewed);
}

QString reviewHtml(const PupilReview &pupil)
{
    const review::Schedule::Counts &items = pupil.items;
    // A pupil with nothing due, nothing retired and no reviewed answers gets no section at all.
    if (items.due + items.retired == 0 && pupil.reviewed == 0)
        return {};
    const auto number = [](int value) { return shownDigits(QString::number(value)); };
    return QStringLiteral("<h2 dir='rtl'>المراجعة</h2><p dir='rtl'>بنود مستحقة: %1، متأخرة: %2، أُنجزت: %3؛"
                          " نسبة التثبيت: %4</p>")
        .arg(number(items.due), number(items.overdue), number(items.retired), retentionText(pupil));
}

QTableWidget *makeReviewTable()
{
    // The table starts with no rows and five columns, matching the five header labels below.
    auto *table = new QTableWidget(0, 5);
    table->setObjectName(QStringLiteral("review"));
    table->setAccessibleName(QStringLiteral("بنود المراجعة"));
    table->setHorizontalHeaderLabels({QStringLiteral("التلميذ"), QStringLiteral("مستحقة"), QStringLiteral("متأخرة"),
                                      QStringLiteral("أُنجزت"), QStringLiteral("نسبة التثبيت")});
    // The table is read-only, and a click selects the whole pupil row.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return table;
}

void fillReviewTable(QTableWidget *table, const QList<PupilReview> &pupils)
{
    // Old rows are cleared first, so a refill replaces the rows instead of adding to them.
    table->setRowCount(0);
    for (const PupilReview &pupil : pupils) {
        const int row = table->rowCount();
        table->insertRow(row);
        // The cells are listed in the order of the header labels that makeReviewTable set.
        const QStringList cells = {pupil.login, shownDigits(QString::number(pupil.items.due)),
                                   shownDigits(QString::number(pupil.items.overdue)),
                                   shownDigits(QString::number(pupil.items.retired)), retentionText(pupil)};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}

} // namespace results
