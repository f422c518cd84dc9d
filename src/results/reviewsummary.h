#pragma once

// What review tests have done for each pupil: the review items due today,
// those overdue, those retired, and the retention figure, the share of the
// items review tests brought back that were answered right and in time.

#include "schedule.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class QTableWidget;

namespace results {

struct PupilReview
{
    QString login;
    review::Schedule::Counts items;
    int reviewed = 0; // answers to items a review test brought back
    int kept = 0;     // of them, right and in time
};

// Every pupil of the record with answers, in the order of their logins.
QList<PupilReview> reviewByPupil(const QSqlDatabase &db, const review::Clock &clock, double secondsPerDigit);

// "75%", or a dash while no review item has been asked.
QString retentionText(const PupilReview &pupil);

// The pupil's figures as a section of the PDF report; empty for a pupil who
// has no review items and took no review test.
QString reviewHtml(const PupilReview &pupil);

// The table the results window shows them in, and its rows.
QTableWidget *makeReviewTable();
void fillReviewTable(QTableWidget *table, const QList<PupilReview> &pupils);

} // namespace results
