/*
 * Moves the class list between the server, this computer's file and an import command.
 * fetchClassList reads the server's rows under an optional watchdog, writes them out as list-file
 * bytes and reads them back with the file rules, with no new ids made. keepClassList writes those
 * same bytes to the picker's file only when they differ from the shown one. importClassListCommand
 * connects as a teacher, merges the server's pupils with the local ones as known ids, reads the
 * given file and, only if it reads without problems, replaces the server's list in one
 * transaction.
 */
#include "classlistcopy.h"

#include "serverconnection.h"
#include "statementwatchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <string_view>

namespace server {

namespace {

std::string_view view(const QByteArray &bytes)
{
    // The view borrows the array's bytes; the array has to outlive every use of it.
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// The server's rows carry their ids: a row without one is not made one here,
// lest the same pupil get another id on each computer.
std::string noNewId()
{
    return {};
}

bool allHaveIds(const std::vector<pupils::Pupil> &list)
{
    return std::all_of(list.begin(), list.end(), [](const pupils::Pupil &p) { return pupils::isPupilId(p.id); });
}

QByteArray listBytes(const std::vector<pupils::Pupil> &list)
{
    return QByteArray::fromStdString(pupils::writeClassList(list));
}

// The whole list in place of the one on the server, or why not.
QString storeList(QSqlDatabase &db, const std::vector<pupils::Pupil> &list)
{
    // Deleting and inserting share one transaction, so any failure leaves the old list on the
    // server.
    if (!db.transaction())
        return detailOf(db.lastError());
    QSqlQuery query(db);
    bool ok = query.exec(QStringLiteral("DELETE FROM quiz.class_list"))
              && query.prepare(QStringLiteral("INSERT INTO quiz.class_list (pupil_id, first_name, picture, class_label,"
                                              " list_order) VALUES (?, ?, ?, ?, ?)"));
    for (std::size_t i = 0; ok && i < list.size(); ++i) {
        const pupils::Pupil &p = list[i];
        query.addBindValue(fromStd(p.id));
        query.addBindValue(fromStd(p.name));
        query.addBindValue(fromStd(p.picture));
        query.addBindValue(fromStd(p.classLabel));
        // list_order starts at 1 and follows the list's own order.
        query.addBindValue(int(i + 1));
        ok = query.exec();
    }
    if (ok && db.commit())
        return {};
    // The statement's error is preferred, otherwise the connection's, which is where a failed
    // commit shows; it is read before rollback() runs.
    const QString detail = detailOf(query.lastError().isValid() ? query.lastError() : db.lastError());
    db.rollback();
    return detail;
}

} // namespace

ServerClassList fetchClassList(const QSqlDatabase &db, StatementWatchdog *watchdog, std::chrono::milliseconds limit)
{
    ServerClassList result;
    std::vector<pupils::Pupil> rows;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (watchdog)
        watchdog->arm(db, limit);
    bool ok = query.exec(QStringLiteral("SELECT pupil_id, first_name, picture, class_label"
                                        " FROM quiz.class_list_for_computers()"));
    while (ok && query.next()) {
        rows.push_back({query.value(0).toString().toStdString(), query.value(1).toString().toStdString(),
                        query.value(2).toString().toStdString(), query.value(3).toString().toStdString()});
    }
    // Disarmed whether or not the statement succeeded; a true result means the watchdog cut the
    // statement off, which reports the limit instead of the query's error.
    const bool cutOff = watchdog && watchdog->disarm();
    if (!ok || cutOff) {
        result.error = cutOff ? QStringLiteral("no answer within %1 ms, the statement cancelled").arg(limit.count())
                              : detailOf(query.lastError());
        return result;
    }
    // An empty list on the server is no error: the result has neither pupils nor an error.
    if (rows.empty())
        return result;
    // The rules of a list given as a file, so that what the server holds can
    // never give the picker a list it could not have imported.
    pupils::ReadList read = pupils::readClassList(view(listBytes(rows)), noNewId);
    if (!read.ok()) {
        result.error = fromStd(pupils::describe(read.problems.front()));
        return result;
    }
    // noNewId gives a row without an id an empty one, so such a row is caught here instead of
    // being given an id.
    if (!allHaveIds(read.pupils)) {
        result.error = QStringLiteral("a pupil without an id");
        return result;
    }
    result.pupils = std::move(read.pupils);
    return result;
}

ClassListCopied keepClassList(const std::vector<pupils::Pupil> &list, const ClassListFiles &files, QString *error)
{
    const QByteArray bytes = listBytes(list);
    QFile shown(files.shown);
    // A shown file that cannot be read counts as different and is written.
    if (shown.open(QIODevice::ReadOnly) && shown.readAll() == bytes)
        return ClassListCopied::Unchanged;
    const QString folder = QFileInfo(files.writeTo).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make %1").arg(folder);
        return ClassListCopied::Failed;
    }
    // Whole or not at all: a picker starting meanwhile reads the old list or
    // the new one, never half of one.
    QSaveFile file(files.writeTo);
    // QSaveFile writes aside and replaces the target only on commit, so any failure leaves the
    // earlier file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(files.writeTo, file.errorString());
        return ClassListCopied::Failed;
    }
    return ClassListCopied::Written;
}

int importClassListCommand(const QString &service, const QString &path, const std::vector<pupils::Pupil> &knownHere,
                           QTextStream &out, QTextStream &err)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << QStringLiteral("لا يمكن قراءة %1: %2").arg(path, file.errorString()) << Qt::endl;
        return 1;
    }
    const QByteArray given = file.readAll();
    const QString connectionName = QStringLiteral("quiz-class-list-import");
    ConnectAs teacher;
    teacher.teacher = true;
    ServerConnection server = connectToServer(service, connectionName, {}, teacher);
    // Every failure after connecting goes through this, so the connection is always closed and the
    // command returns 1.
    const auto fail = [&](const QString &detail) {
        err << message::classListNotStored(service, detail) << Qt::endl;
        disconnectFromServer(server, connectionName);
        return 1;
    };
    if (!server.ok()) {
        err << server.error << Qt::endl;
        // The connection's own error is printed first, then the not-stored message with an empty
        // detail.
        return fail({});
    }
    // Without a watchdog the limit goes unused.
    ServerClassList onServer = fetchClassList(server.db, nullptr, {});
    if (!onServer.error.isEmpty())
        return fail(onServer.error);
    // By class and name, a pupil keeps the id the server knows, else the one
    // this computer's own list gave them.
    std::vector<pupils::Pupil> known = std::move(onServer.pupils);
    known.insert(known.end(), knownHere.begin(), knownHere.end());
    // Unlike fetchClassList, new ids are made here for pupils found neither on the server nor on
    // this computer.
    const pupils::ReadList read = pupils::readClassList(view(given), pupils::newPupilId, known);
    if (!read.ok()) {
        for (const pupils::ListProblem &problem : read.problems)
            err << path << ": " << fromStd(pupils::describe(problem)) << Qt::endl;
        // With any problem nothing is stored; every problem is printed with the file's path before
        // this.
        err << QStringLiteral("لم يُستورد أي تلميذ: صحّح الملف ثم أعد الأمر.") << Qt::endl;
        disconnectFromServer(server, connectionName);
        return 1;
    }
    if (const QString problem = storeList(server.db, read.pupils); !problem.isEmpty())
        return fail(problem);
    disconnectFromServer(server, connectionName);
    // Reports how many pupils the server now holds, the whole list having replaced what was there.
    out << message::classListStored(service, qsizetype(read.pupils.size())) << Qt::endl;
    return 0;
}

} // namespace server
