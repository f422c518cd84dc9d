#include "classrecord.h"

#include "csvexport.h"
#include "systemsettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <span>

namespace server {

namespace {

QString uniqueName(const char *what)
{
    static std::atomic<int> made {0};
    return QStringLiteral("quiz-class-record-%1-%2").arg(QLatin1String(what)).arg(++made);
}

// A time of the server as the record writes times: UTC, milliseconds, 'Z'.
QString recordTime(const char *column)
{
    return QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")
        .arg(QLatin1String(column));
}

// The server's tests and answers, in the order of the copy's columns
// (record::RecordCopy::testColumns() and submissionColumns()). A computer's
// clock that was not to be trusted: the test is placed by when the server
// received it.
QString testsInCopyOrder()
{
    return QStringLiteral("SELECT t.id, CASE WHEN t.clock_suspect THEN ") + recordTime("t.received_at")
           + QStringLiteral(" ELSE ") + recordTime("t.started_at") + QStringLiteral(" END, ")
           + QStringLiteral("CASE WHEN t.clock_suspect AND t.ended_at IS NOT NULL THEN ")
           + recordTime("t.received_at") + QStringLiteral(" ELSE ") + recordTime("t.ended_at")
           + QStringLiteral(" END, t.end_reason, t.operation, t.digits1, t.digits2, t.question_count,"
                            " t.minutes, t.questions_asked, t.score, t.login, t.full_name, t.host,"
                            " t.computer_uuid::text, t.local_id, host(t.sent_from), ")
           + recordTime("t.received_at")
           + QStringLiteral(", t.sent_by, (t.certified AND t.sent_by = c.role_name)::int,"
                            " t.disputed::int, t.clock_suspect::int, t.pupil_id, t.pupil_name FROM quiz.tests t"
                            " LEFT JOIN quiz.computers c ON c.computer_uuid = t.computer_uuid"
                            " ORDER BY t.id");
}

QString submissionsInCopyOrder()
{
    return QStringLiteral("SELECT s.id, t.id, ") + recordTime("s.judged_at")
           + QStringLiteral(", s.question_number, s.num1, s.num2, s.operation, s.answer_text,"
                            " s.answer_value, s.is_right, s.seconds, s.judgement,"
                            " s.computer_uuid::text, s.local_id, host(s.sent_from), ")
           + recordTime("s.received_at")
           + QStringLiteral(", s.sent_by, s.certified::int, s.disputed::int, s.clock_suspect::int"
                            " FROM quiz.submissions s JOIN quiz.tests t"
                            " ON t.computer_uuid = s.computer_uuid AND t.local_id = s.test_local_id"
                            " ORDER BY s.id");
}

struct Copied
{
    QString error;    // empty on success
    qint64 tests = 0;
    qint64 submissions = 0;
    qint64 leftOut = 0;
};

// What the class view can show: the bounds the server's schema sets on new
// rows, which rows of an older server (or put there by hand) may lack.
struct Limit
{
    int column;
    enum Kind { Time, Text, Number } kind;
    qint64 low = 0;
    qint64 high = 0;   // characters for a text
    bool nullable = false;
};

bool withinLimit(const QVariant &value, const Limit &limit)
{
    if (value.isNull())
        return limit.nullable;
    switch (limit.kind) {
    case Limit::Time:
        return !value.toString().isEmpty();
    case Limit::Text:
        return value.toString().size() <= limit.high;
    case Limit::Number: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        return ok && number >= limit.low && number <= limit.high;
    }
    }
    return false;
}

// Reads one query of the server and hands each row to `add`, leaving out
// (and counting) a row outside `limits` or one the copy will not take.
// `keptIds` gets column 0 of the rows copied; `parentColumn`, when not -1,
// names a row's parent, whose row must have been kept.
template<typename Add>
bool copyRows(QSqlQuery &from, const QString &sql, int columns, std::span<const Limit> limits, Add add, qint64 &rows,
              Copied &copied, QSet<qint64> &keptIds, int parentColumn, const QSet<qint64> &parents)
{
    if (!from.exec(sql)) {
        copied.error = detailOf(from.lastError());
        return false;
    }
    QVariantList row;
    while (from.next()) {
        const bool showable = std::all_of(limits.begin(), limits.end(), [&from](const Limit &limit) {
            return withinLimit(from.value(limit.column), limit);
        });
        if (!showable || (parentColumn >= 0 && !parents.contains(from.value(parentColumn).toLongLong()))) {
            ++copied.leftOut;
            continue;
        }
        row.clear();
        for (int column = 0; column < columns; ++column)
            row << from.value(column);
        if (!add(row)) {
            ++copied.leftOut;
            continue;
        }
        keptIds.insert(from.value(0).toLongLong());
        ++rows;
    }
    if (from.lastError().isValid()) {
        copied.error = detailOf(from.lastError());
        return false;
    }
    return true;
}

// The columns of the reads below, as the class view needs them. Constant
// tables, so that no start of the quiz builds them.
constexpr Limit testLimits[] = {
    {1, Limit::Time}, {2, Limit::Time, 0, 0, true}, {5, Limit::Number, 0, 5},
    {6, Limit::Number, 0, 5, true}, {8, Limit::Number, 0, 35791, true}, {9, Limit::Number, 0, 32767},
    {10, Limit::Number, 0, 32767}, {11, Limit::Text, 0, 200}, {12, Limit::Text, 0, 200},
    {13, Limit::Text, 0, 200}, {22, Limit::Text, 0, 64, true}, {23, Limit::Text, 0, 200, true},
};
constexpr Limit submissionLimits[] = {
    {2, Limit::Time}, {3, Limit::Number, 0, 32767}, {4, Limit::Number, 0, 99999}, {5, Limit::Number, 0, 99999},
    {7, Limit::Text, 0, 64},
};

Copied copyInto(QSqlDatabase &server, record::RecordCopy &copy)
{
    Copied copied;
    if (!copy.begin()) {
        copied.error = copy.error().detail;
        return copied;
    }
    // Tests and answers from one snapshot of the server, so that every
    // answer's test is there.
    QSqlQuery read(server);
    read.setForwardOnly(true);
    bool ok = read.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    if (!ok)
        copied.error = detailOf(read.lastError());
    QSet<qint64> testIds, submissionIds;
    ok = ok
         && copyRows(read, testsInCopyOrder(), int(record::RecordCopy::testColumns().size()), testLimits,
                     [&copy](const QVariantList &row) { return copy.addTest(row); }, copied.tests, copied,
                     testIds, -1, {})
         && copyRows(read, submissionsInCopyOrder(), int(record::RecordCopy::submissionColumns().size()),
                     submissionLimits, [&copy](const QVariantList &row) { return copy.addSubmission(row); },
                     copied.submissions, copied, submissionIds, 1, testIds);
    read.exec(QStringLiteral("ROLLBACK"));
    if (ok)
        ok = copy.commit();
    else
        copy.rollback();
    if (!ok && copied.error.isEmpty())
        copied.error = copy.error().detail;
    return copied;
}

// Connects as the teacher, copies, disconnects.
ClassCopy copyFromServer(const QString &service, record::RecordCopy &copy, const ConnectionBounds &bounds)
{
    ClassCopy result;
    if (!copy.isOpen()) {
        result.message = message::readFailed(service, copy.error().detail);
        return result;
    }
    const QString serverName = uniqueName("server");
    ConnectAs teacher;
    teacher.teacher = true;
    ServerConnection server = connectToServer(service, serverName, bounds, teacher);
    if (!server.ok()) {
        result.message = server.error;
        return result;
    }
    const Copied copied = copyInto(server.db, copy);
    disconnectFromServer(server, serverName);
    if (!copied.error.isEmpty()) {
        result.message = message::readFailed(service, copied.error);
        return result;
    }
    result.ok = true;
    result.tests = copied.tests;
    result.submissions = copied.submissions;
    result.leftOut = copied.leftOut;
    if (copied.leftOut > 0)
        result.message = message::rowsLeftOut(service, copied.leftOut);
    return result;
}

} // namespace

ConnectionBounds teacherBounds()
{
    ConnectionBounds bounds;
    bounds.statement = std::chrono::minutes(10);
    return bounds;
}

ClassCopy copyClassRecord(const QString &service, const QString &path, const ConnectionBounds &bounds)
{
    if (QFileInfo::exists(path)) {
        ClassCopy refused;
        refused.message = message::readFailed(service, QStringLiteral("%1 exists already").arg(path));
        return refused;
    }
    ClassCopy result;
    {
        record::RecordCopy copy(path);
        result = copyFromServer(service, copy, bounds);
    }
    if (!result.ok)
        QFile::remove(path);
    return result;
}

std::optional<record::RecordCopy> openClassRecord(const QString &service, QString *error)
{
    record::RecordCopy copy(QStringLiteral(":memory:"));
    const ClassCopy result = copyFromServer(service, copy, teacherBounds());
    if (error)
        *error = result.message; // on success, empty or what was left out
    if (!result.ok)
        return std::nullopt;
    return copy;
}

int exportClassCsvCommand(const QString &service, const QString &outFile, QTextStream &err)
{
    const QString name = service.isEmpty() ? record::classServerService() : service;
    if (name.isEmpty()) {
        err << QStringLiteral("لا يوجد خادم صف في إعدادات النظام (column-arithmetic-quiz/settings.conf:"
                              " [server] service=)، ولا اسم خدمة في الأمر.")
            << Qt::endl;
        return 1;
    }
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        err << message::readFailed(name, folder.errorString()) << Qt::endl;
        return 1;
    }
    const QString copyPath = folder.filePath(QStringLiteral("class.sqlite"));
    const ClassCopy copy = copyClassRecord(name, copyPath);
    if (!copy.message.isEmpty())
        err << copy.message << Qt::endl;
    if (!copy.ok)
        return 1;
    const record::ExportResult exported = record::exportCsv(copyPath, outFile);
    if (!exported.ok) {
        err << exported.message << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace server
