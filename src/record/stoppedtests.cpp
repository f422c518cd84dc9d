#include "stoppedtests.h"

#include "liveness.h"
#include "recordfile.h"
#include "vocabulary.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>

namespace record {

namespace {

QList<QPair<qint64, QString>> testsOfGoneWriters(QSqlDatabase &db)
{
    QList<QPair<qint64, QString>> gone;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT id, writer FROM tests WHERE ended_at IS NULL AND writer IS NOT NULL")))
        return {};
    while (query.next()) {
        const QString mark = query.value(1).toString();
        if (writerOf(mark) == Writer::Gone)
            gone.append({query.value(0).toLongLong(), mark});
    }
    return gone;
}

} // namespace

// Closes the tests left open by copies of the program that are gone, as far
// as their answers tell: asked up to the highest question answered, scored
// one for each right judgement as the board scores, ended with the last
// answer. Marked unsent, so that one already sent open goes again ended.
// Returns how many were closed; a failure leaves them for the next opening.
int closeTestsOfGoneWriters(QSqlDatabase &db)
{
    const QList<QPair<qint64, QString>> gone = testsOfGoneWriters(db);
    if (gone.isEmpty() || !db.transaction())
        return 0;
    QSqlQuery close(db);
    close.prepare(QStringLiteral(
        "UPDATE tests SET"
        " ended_at = coalesce((SELECT max(judged_at) FROM submissions WHERE test_id = tests.id), started_at),"
        " end_reason = ?,"
        " questions_asked = coalesce((SELECT max(question_number) FROM submissions WHERE test_id = tests.id), 0),"
        " score = (SELECT count(*) FROM submissions WHERE test_id = tests.id AND is_right = 1),"
        " sent = 0"
        " WHERE id = ? AND writer = ? AND ended_at IS NULL"));
    // How a test ends that its writer never ended: killed, or the computer
    // switched off under it.
    const QString stoppedEndReason = endKey(TestEnd::Stopped);
    int closed = 0;
    for (const auto &[id, mark] : std::as_const(gone)) {
        close.bindValue(0, stoppedEndReason);
        close.bindValue(1, id);
        close.bindValue(2, mark);
        if (!close.exec()) {
            db.rollback();
            return 0;
        }
        closed += close.numRowsAffected();
    }
    return db.commit() ? closed : (db.rollback(), 0);
}

int closeTestsOfGoneWriters(QSqlDatabase &reader, const QString &path)
{
    if (testsOfGoneWriters(reader).isEmpty())
        return 0;
    OpenedRecord writer = openExistingForWriting(path, QStringLiteral("stopped-tests"));
    return writer.error.failed() ? 0 : closeTestsOfGoneWriters(writer.connection.db());
}

} // namespace record
