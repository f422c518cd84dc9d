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

RecordError emptyTables(QSqlDatabase &db, const QString &recordPath)
{
    QSqlQuery query(db);
    // Deleted pages are overwritten, so the answers cannot be read back from
    // the file's free space.
    query.exec(QStringLiteral("PRAGMA secure_delete = ON"));
    if (!db.transaction())
        return failed(recordPath, db.lastError());
    for (const char *sql : {"DELETE FROM submissions", "DELETE FROM tests"}) {
        if (!query.exec(QString::fromLatin1(sql))) {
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
    if (const RecordError error = emptyTables(connection.db(), recordPath); error.failed())
        return error;
    connection.close();
    return removeCopiesPutAside(recordPath);
}

} // namespace record
