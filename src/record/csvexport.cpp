/*
 * Turns a record's judged answers into a CSV spreadsheet. exportCsv opens the record for reading
 * and queries every submission joined with its test. Each row passes through rowOf,
 * spreadsheetSafe and csvField into a byte buffer that is flushed to a QSaveFile about once a
 * megabyte. The target file is replaced only when the QSaveFile commits, so a query or write
 * failure cancels it and leaves the old file in place. exportCsvCommand wraps this for the command
 * line and turns the result into an exit status.
 */
#include "csvexport.h"

#include "connection.h"
#include "recordfile.h"
#include "sqliteerror.h"
#include "stoppedtests.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>


namespace record {

QString spreadsheetSafe(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Static, so the pattern is compiled once; it matches "-12" and "-3.5" but not "-1e3", "-A1"
    // or "-2+3".
    static const QRegularExpression plainNegativeNumber(QStringLiteral("^-[0-9]+([.][0-9]+)?$"));
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '@':
    case '\t':
    case '\r':
        return QLatin1Char('\'') + text;
    case '-':
        // "-7" stays a number, while "-2+3" would be computed by a spreadsheet and so gets the
        // apostrophe.
        return plainNegativeNumber.match(text).hasMatch() ? text : QLatin1Char('\'') + text;
    default:
        return text;
    }
}

QString csvField(const QString &text)
{
    // Only fields that need quoting are quoted: a,b becomes "a,b" and say "hi" becomes "say
    // ""hi""".
    if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char(','))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

// Each column named for what it holds. The test's start is a UTC time
// (2024-05-01T09:00:00.000Z); the operation is the one the answer was judged
// under, which a pupil may change in the middle of a test. The pupil's id and
// name are those chosen at the start where pupils share the account, empty
// where the account is the pupil.
const QStringList header = {
    QStringLiteral("test_started_utc"), QStringLiteral("login"),        QStringLiteral("full_name"),
    QStringLiteral("pupil_id"),         QStringLiteral("pupil_name"),   QStringLiteral("computer"),         QStringLiteral("operation"),    QStringLiteral("digits"),
    QStringLiteral("question_number"),  QStringLiteral("num1"),         QStringLiteral("num2"),
    QStringLiteral("answer_typed"),     QStringLiteral("answer_value"), QStringLiteral("right"),
    QStringLiteral("seconds_taken"),    QStringLiteral("judgement_number"), QStringLiteral("test_ended_by"),
};

// The columns of the query below, in the order of the header; one pupil's
// answers or (with no pupil) everyone's.
QString answersInOrder(bool onePupil)
{
    // There are 18 columns for 17 header names, because digits1 and digits2 merge into the one
    // "digits" cell; rowOf reads them by these positions. The coalesce matches a shared account's
    // pupil by id and anyone else by login. Ordering by start, then test id, then submission id
    // keeps each test's answers together in the order they were given.
    return QStringLiteral(
               "SELECT t.started_at, t.login, t.full_name, t.pupil_id, t.pupil_name, t.host, s.operation,"
               " t.digits1, t.digits2, s.question_number, s.num1, s.num2, s.answer_text, s.answer_value,"
               " s.is_right, s.seconds, s.judgement, t.end_reason"
               " FROM submissions AS s JOIN tests AS t ON t.id = s.test_id")
           + (onePupil ? QStringLiteral(" WHERE coalesce(t.pupil_id, t.login) = ?") : QString())
           + QStringLiteral(" ORDER BY t.started_at, t.id, s.id");
}

QString number(const QVariant &value)
{
    if (value.isNull())
        return {};
    // Shortest fixed notation, so 2.5 stays "2.5" and a tiny time is never written in exponent
    // form.
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    return value.toString();
}

QString digits(const QVariant &digits1, const QVariant &digits2)
{
    // Digits 2 and 3 give "2×3"; a null second count gives "2" alone.
    return digits2.isNull() ? digits1.toString() : digits1.toString() + QChar(0x00D7) + digits2.toString();
}

void appendRow(QByteArray &out, const QStringList &cells)
{
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += ',';
        // spreadsheetSafe runs before csvField, so any apostrophe ends up inside the quotes.
        out += csvField(spreadsheetSafe(cells[i])).toUtf8();
    }
    out += "\r\n";
}

QStringList rowOf(const QSqlQuery &q)
{
    return {
        q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
        q.value(4).toString(), q.value(5).toString(), q.value(6).toString(), digits(q.value(7), q.value(8)),
        q.value(9).toString(), q.value(10).toString(), q.value(11).toString(),
        q.value(12).toString(), number(q.value(13)), q.value(14).toString(),
        number(q.value(15)), q.value(16).toString(), q.value(17).toString(),
    };
}

QString cannotWrite(const QString &outFile, const QString &why)
{
    return QStringLiteral("تعذّرت كتابة الملف «%1»: %2").arg(QDir::toNativeSeparators(outFile), why);
}

} // namespace

ExportResult exportCsv(const QString &recordPath, const QString &outFile, const QString &pupilId)
{
    ExportResult result;
    Connection connection(QStringLiteral("export"));
    result.error = openForReading(connection, recordPath);
    if (result.error.failed()) {
        result.message = result.error.arabic();
        return result;
    }
    closeTestsOfGoneWriters(connection.db(), recordPath);

    QSaveFile file(outFile);
    // The buffer starts with the UTF-8 byte-order mark and the header row; on a small record
    // nothing reaches the file until the final write.
    QByteArray out = "\xEF\xBB\xBF";
    appendRow(out, header);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        QSqlQuery query(connection.db());
        // Each row is read once, so forward-only spares the driver from caching the rows it has
        // passed.
        query.setForwardOnly(true);
        query.prepare(answersInOrder(!pupilId.isEmpty()));
        if (!pupilId.isEmpty())
            query.addBindValue(pupilId);
        if (!query.exec())
            written = false;
        while (written && query.next()) {
            appendRow(out, rowOf(query));
            ++result.rows;
            // The buffer is flushed at 1 MiB (1048576 bytes). A short write ends the loop at once.
            if (out.size() >= (1 << 20)) {
                written = file.write(out) == out.size();
                out.clear();
            }
        }
        // A failure of exec() or of next() in mid-stream is reported as a record error carrying
        // SQLite's code, not as a file error.
        if (query.lastError().isValid()) {
            const QSqlError error = query.lastError();
            result.error = {problemOfSqliteCode(sqliteResultCode(error)), recordPath, error.text()};
            result.message = result.error.arabic();
            written = false;
        }
    }
    // Writes the rest of the buffer. Only a successful commit replaces outFile.
    written = written && file.write(out) == out.size() && file.commit();
    if (!written) {
        file.cancelWriting();
        // A record error has already set the message; only otherwise is the file blamed.
        if (result.message.isEmpty())
            result.message = cannotWrite(outFile, file.errorString());
        // A failed export reports no rows, even when some were written before the failure.
        result.rows = 0;
        return result;
    }
    result.ok = true;
    return result;
}

int exportCsvCommand(const QString &outFile, QTextStream &err)
{
    const ExportResult result = exportCsv(defaultRecordPath(), outFile);
    if (result.ok)
        return 0;
    // A record failure is told in its English form; a file failure falls back to the message.
    err << (result.error.failed() ? result.error.english() : result.message) << Qt::endl;
    return 1;
}

} // namespace record
