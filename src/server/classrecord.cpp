#include "classrecord.h"

#include "csvexport.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>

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
// (record::RecordCopy::testColumns() and submissionColumns()).
QString testsInCopyOrder()
{
    return QStringLiteral("SELECT id, ") + recordTime("started_at") + QStringLiteral(", ") + recordTime("ended_at")
           + QStringLiteral(", end_reason, operation, digits1, digits2, question_count, minutes,"
                            " questions_asked, score, login, full_name, host, computer_uuid::text,"
                            " local_id, host(sent_from), ")
           + recordTime("received_at") + QStringLiteral(" FROM quiz.tests ORDER BY id");
}

QString submissionsInCopyOrder()
{
    return QStringLiteral("SELECT s.id, t.id, ") + recordTime("s.judged_at")
           + QStringLiteral(", s.question_number, s.num1, s.num2, s.operation, s.answer_text,"
                            " s.answer_value, s.is_right, s.seconds, s.judgement,"
                            " s.computer_uuid::text, s.local_id, host(s.sent_from), ")
           + recordTime("s.received_at")
           + QStringLiteral(" FROM quiz.submissions s JOIN quiz.tests t"
                            " ON t.computer_uuid = s.computer_uuid AND t.local_id = s.test_local_id"
                            " ORDER BY s.id");
}

struct Copied
{
    QString error;    // empty on success
    qint64 tests = 0;
    qint64 submissions = 0;
};

// Reads one query of the server and hands each row to `add`.
template<typename Add>
bool copyRows(QSqlQuery &from, const QString &sql, int columns, Add add, qint64 &rows, Copied &copied)
{
    if (!from.exec(sql)) {
        copied.error = detailOf(from.lastError());
        return false;
    }
    QVariantList row;
    while (from.next()) {
        row.clear();
        for (int column = 0; column < columns; ++column)
            row << from.value(column);
        if (!add(row))
            return false;
        ++rows;
    }
    if (from.lastError().isValid()) {
        copied.error = detailOf(from.lastError());
        return false;
    }
    return true;
}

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
    ok = ok
         && copyRows(read, testsInCopyOrder(), int(record::RecordCopy::testColumns().size()),
                     [&copy](const QVariantList &row) { return copy.addTest(row); }, copied.tests, copied)
         && copyRows(read, submissionsInCopyOrder(), int(record::RecordCopy::submissionColumns().size()),
                     [&copy](const QVariantList &row) { return copy.addSubmission(row); }, copied.submissions,
                     copied);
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
    ServerConnection server = connectToServer(service, serverName, bounds);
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
        *error = result.message;
    if (!result.ok)
        return std::nullopt;
    return copy;
}

int exportClassCsvCommand(const QString &service, const QString &outFile, QTextStream &err)
{
    const QString name = service.isEmpty() ? configuredService() : service;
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
    if (!copy.ok) {
        err << copy.message << Qt::endl;
        return 1;
    }
    const record::ExportResult exported = record::exportCsv(copyPath, outFile);
    if (!exported.ok) {
        err << exported.message << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace server
