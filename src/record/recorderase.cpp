#include "recorderase.h"

#include "movedaside.h"
#include "sqliteerror.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace record {

namespace {

RecordError failed(const QString &recordPath, const QSqlError &error)
{
    return {problemOfSqliteCode(sqliteResultCode(error)), recordPath, error.text()};
}

// Runs `statements` in one transaction, each bound to `values`.
RecordError deleteRows(QSqlDatabase &db, const QString &recordPath, const QStringList &statements,
                       const QVariantList &values = {})
{
    QSqlQuery query(db);
    // Deleted pages are overwritten, so the answers cannot be read back from
    // the file's free space; what is kept beside an answer goes with it.
    query.exec(QStringLiteral("PRAGMA secure_delete = ON"));
    query.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (!db.transaction())
        return failed(recordPath, db.lastError());
    for (const QString &sql : statements) {
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            const QSqlError error = query.lastError();
            db.rollback();
            return failed(recordPath, error);
        }
    }
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        db.rollback();
        return failed(recordPath, error);
    }
    // A write-ahead log would still hold the old pages until the next checkpoint.
    query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return {};
}

// Earlier records of this account that could not be read were put beside
// the record; they hold the pupil's answers too. Another program's file put
// aside is not the pupil's and stays.
RecordError removeCopiesPutAside(const QString &recordPath)
{
    QDir folder = QFileInfo(recordPath).dir();
    QStringList left;
    for (const QString &name : folder.entryList({asideNameFilter(recordPath, Problem::Corrupt)}, QDir::Files)) {
        if (!folder.remove(name))
            left << QDir::toNativeSeparators(folder.filePath(name));
    }
    if (left.isEmpty())
        return {};
    return {Problem::CopiesLeft, recordPath, left.join(QStringLiteral(", "))};
}

} // namespace

RecordError eraseRecord(const QString &recordPath)
{
    if (!QFileInfo::exists(recordPath))
        return {};
    {
        // The record's own reading first, so that a file of another program
        // or of a newer version is never emptied.
        const OpenedRecord check = openForReading(recordPath);
        if (check.error.failed())
            return check.error;
    }
    Connection connection(QStringLiteral("erase"));
    if (!connection.open(recordPath))
        return failed(recordPath, connection.db().lastError());
    if (const RecordError error = deleteRows(connection.db(), recordPath,
                                             {QStringLiteral("DELETE FROM submissions"),
                                              QStringLiteral("DELETE FROM tests")});
        error.failed())
        return error;
    connection.close();
    return removeCopiesPutAside(recordPath);
}

RecordError erasePupil(const QString &recordPath, const QString &pupilId)
{
    if (!QFileInfo::exists(recordPath) || pupilId.isEmpty())
        return {};
    {
        const OpenedRecord check = openForReading(recordPath);
        if (check.error.failed())
            return check.error;
    }
    Connection connection(QStringLiteral("erase-pupil"));
    if (!connection.open(recordPath))
        return failed(recordPath, connection.db().lastError());
    return deleteRows(connection.db(), recordPath,
                      {QStringLiteral("DELETE FROM submissions WHERE test_id IN"
                                      " (SELECT id FROM tests WHERE pupil_id = ?)"),
                       QStringLiteral("DELETE FROM tests WHERE pupil_id = ?")},
                      {pupilId});
}

} // namespace record
