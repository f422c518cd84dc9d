#include "recorderase.h"

#include "recordfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace results {

namespace {

QString uniqueConnectionName()
{
    static std::atomic<int> counter = 0;
    return QStringLiteral("results-erase-%1").arg(++counter);
}

// Checks the file with the record's own reading, so that a file of another
// program or of a newer version is never emptied.
Outcome checkRecord(const QString &recordPath)
{
    const QString name = uniqueConnectionName();
    Outcome outcome;
    {
        const record::Opened opened = record::openForReading(recordPath, name);
        outcome.ok = opened.problem == record::Problem::None;
        if (!outcome.ok)
            outcome.message = record::describeProblem(opened.problem, recordPath, opened.detail);
    }
    QSqlDatabase::removeDatabase(name);
    return outcome;
}

Outcome failed(const QString &recordPath, const QString &detail)
{
    return {false, QStringLiteral("لم يُحذف السجل %1: %2").arg(recordPath, detail)};
}

Outcome emptyTables(QSqlDatabase &db, const QString &recordPath)
{
    QSqlQuery query(db);
    // Deleted pages are overwritten, so the answers cannot be read back from
    // the file's free space.
    query.exec(QStringLiteral("PRAGMA secure_delete = ON"));
    if (!db.transaction())
        return failed(recordPath, db.lastError().text());
    for (const char *sql : {"DELETE FROM submissions", "DELETE FROM tests"}) {
        if (!query.exec(QString::fromLatin1(sql))) {
            const QString detail = query.lastError().text();
            db.rollback();
            return failed(recordPath, detail);
        }
    }
    if (!db.commit()) {
        const QString detail = db.lastError().text();
        db.rollback();
        return failed(recordPath, detail);
    }
    // A write-ahead log would still hold the old pages until the next checkpoint.
    query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return {true, {}};
}

// Earlier records of this account that could not be read were put beside
// the record under this name; they hold the pupil's answers too. Another
// program's file put aside (".foreign-") is not the pupil's and stays.
Outcome removeCopiesPutAside(const QString &recordPath)
{
    const QFileInfo record(recordPath);
    QDir folder = record.dir();
    QStringList left;
    for (const QString &name : folder.entryList({record.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files)) {
        if (!folder.remove(name))
            left << folder.filePath(name);
    }
    if (left.isEmpty())
        return {true, {}};
    return failed(recordPath, QStringLiteral("بقيت نسخ قديمة منه: %1").arg(left.join(QStringLiteral("، "))));
}

} // namespace

Outcome eraseRecord(const QString &recordPath)
{
    if (!QFileInfo::exists(recordPath))
        return {true, {}};
    if (Outcome check = checkRecord(recordPath); !check.ok)
        return check;

    const QString name = uniqueConnectionName();
    Outcome outcome;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(recordPath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        outcome = db.open() ? emptyTables(db, recordPath) : failed(recordPath, db.lastError().text());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return outcome.ok ? removeCopiesPutAside(recordPath) : outcome;
}

} // namespace results
