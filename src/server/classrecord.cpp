#include "classrecord.h"

#include "csvexport.h"
#include "schema.h"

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

const QStringList extraColumns = {
    QStringLiteral("computer TEXT"),
    QStringLiteral("local_id INTEGER"),
    QStringLiteral("sent_from TEXT"),
    QStringLiteral("received_at TEXT"),
};

struct Copied
{
    QString error;    // empty on success
    qint64 tests = 0;
    qint64 submissions = 0;
};

// Copies one query's rows into `insert`, a prepared statement with as many
// placeholders as the query has columns.
bool copyRows(QSqlQuery &from, QSqlQuery &insert, int columns, qint64 &rows, Copied &copied)
{
    while (from.next()) {
        for (int column = 0; column < columns; ++column)
            insert.bindValue(column, from.value(column));
        if (!insert.exec()) {
            copied.error = insert.lastError().text();
            return false;
        }
        ++rows;
    }
    if (from.lastError().isValid()) {
        copied.error = detailOf(from.lastError());
        return false;
    }
    return true;
}

Copied copyInto(QSqlDatabase &server, QSqlDatabase &copy)
{
    Copied copied;
    const auto localFailure = [&copied](const QSqlError &error) {
        copied.error = error.text();
        return copied;
    };
    if (const auto error = record::schema::migrate(copy); error.failed()) {
        copied.error = error.text;
        return copied;
    }
    QSqlQuery local(copy);
    for (const char *table : {"tests", "submissions"}) {
        for (const QString &column : extraColumns) {
            if (!local.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QLatin1String(table), column)))
                return localFailure(local.lastError());
        }
    }
    if (!copy.transaction())
        return localFailure(copy.lastError());

    // Tests and answers from one snapshot of the server, so that every
    // answer's test is there.
    QSqlQuery read(server);
    read.setForwardOnly(true);
    bool ok = read.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    QSqlQuery insert(copy);
    if (ok) {
        ok = read.exec(QStringLiteral("SELECT id, ") + recordTime("started_at") + QStringLiteral(", ")
                       + recordTime("ended_at")
                       + QStringLiteral(", end_reason, operation, digits1, digits2, question_count, minutes,"
                                        " questions_asked, score, login, full_name, host, computer_uuid::text,"
                                        " local_id, host(sent_from), pupil_id::text, pupil_name, ")
                       + recordTime("received_at") + QStringLiteral(" FROM quiz.tests ORDER BY id"));
        if (!ok)
            copied.error = detailOf(read.lastError());
    }
    if (ok) {
        insert.prepare(QStringLiteral(
            "INSERT INTO tests (id, started_at, ended_at, end_reason, operation, digits1, digits2,"
            " question_count, minutes, questions_asked, score, login, full_name, host, computer, local_id,"
            " sent_from, pupil_id, pupil_name, received_at, sent) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1)"));
        ok = copyRows(read, insert, 20, copied.tests, copied);
    }
    if (ok) {
        ok = read.exec(QStringLiteral("SELECT s.id, t.id, ") + recordTime("s.judged_at")
                       + QStringLiteral(", s.question_number, s.num1, s.num2, s.operation, s.answer_text,"
                                        " s.answer_value, s.is_right, s.seconds, s.judgement,"
                                        " s.computer_uuid::text, s.local_id, host(s.sent_from), ")
                       + recordTime("s.received_at")
                       + QStringLiteral(" FROM quiz.submissions s JOIN quiz.tests t"
                                        " ON t.computer_uuid = s.computer_uuid AND t.local_id = s.test_local_id"
                                        " ORDER BY s.id"));
        if (!ok)
            copied.error = detailOf(read.lastError());
    }
    if (ok) {
        insert.prepare(QStringLiteral(
            "INSERT INTO submissions (id, test_id, judged_at, question_number, num1, num2, operation,"
            " answer_text, answer_value, is_right, seconds, judgement, computer, local_id, sent_from,"
            " received_at, sent) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1)"));
        ok = copyRows(read, insert, 16, copied.submissions, copied);
    }
    read.exec(QStringLiteral("ROLLBACK"));
    insert.finish();
    if (!ok) {
        copy.rollback();
        return copied;
    }
    if (!copy.commit())
        return localFailure(copy.lastError());
    return copied;
}

// Connects as the teacher, copies, disconnects.
ClassCopy copyFromServer(const QString &service, QSqlDatabase &copy, const ConnectionBounds &bounds)
{
    ClassCopy result;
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

void removeConnection(QSqlDatabase &db, const QString &name)
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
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
    const QString name = uniqueName("file");
    ClassCopy result;
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        copy.setDatabaseName(path);
        if (!copy.open()) {
            result.message = message::readFailed(service, copy.lastError().text());
        } else {
            // A copy made again whenever it is wanted: the disk need not
            // have each page before the next.
            QSqlQuery(copy).exec(QStringLiteral("PRAGMA synchronous = OFF"));
            result = copyFromServer(service, copy, bounds);
        }
        removeConnection(copy, name);
    }
    if (!result.ok)
        QFile::remove(path);
    return result;
}

QSqlDatabase openClassRecord(const QString &service, const QString &connectionName, QString *error)
{
    QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    copy.setDatabaseName(QStringLiteral(":memory:"));
    ClassCopy result;
    if (!copy.open())
        result.message = message::readFailed(service, copy.lastError().text());
    else
        result = copyFromServer(service, copy, teacherBounds());
    if (!result.ok) {
        if (error)
            *error = result.message;
        removeConnection(copy, connectionName);
        return {};
    }
    if (error)
        error->clear();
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
