#include "recordfile.h"

#include "connection.h"
#include "schema.h"
#include "sqliteerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace record {

namespace {

const QString readOnly = QStringLiteral("QSQLITE_OPEN_READONLY");

// The account's own right to the path, as the system judges it (root included).
bool permitted(const QString &path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString nearestExistingFolder(const QString &folder)
{
    QDir dir(folder);
    while (!dir.exists() && !dir.isRoot())
        dir.setPath(QFileInfo(dir.absolutePath()).absolutePath());
    return dir.absolutePath();
}

struct Finding
{
    Problem problem = Problem::None;
    QString detail;
    int sqliteCode = 0;
};

Finding failure(const QSqlError &error)
{
    const int code = sqliteResultCode(error);
    return {problemOfSqliteCode(code), error.text(), code};
}

// What the file's header says: ours, someone else's, empty, newer, and then
// whether its pages hold together.
Finding examine(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return failure(db.lastError());
    QSqlQuery query(db);
    const auto single = [&query](const QString &sql, QVariant &value) {
        if (!query.exec(sql) || !query.next())
            return false;
        value = query.value(0);
        query.finish();
        return true;
    };
    // One read transaction: another copy of the program may be making the
    // record this very moment, and the three answers must come from one state
    // of the file, or a record half seen as made would look like another
    // program's.
    QVariant applicationId, version, objects, check;
    const bool read = query.exec(QStringLiteral("BEGIN"))
                      && single(QStringLiteral("PRAGMA application_id"), applicationId)
                      && single(QStringLiteral("PRAGMA user_version"), version)
                      && single(QStringLiteral("SELECT count(*) FROM sqlite_master"), objects);
    const QSqlError readError = query.lastError();
    query.exec(QStringLiteral("COMMIT"));
    if (!read)
        return failure(readError);
    if (applicationId.toInt() == 0 && version.toInt() == 0 && objects.toInt() == 0)
        return {Problem::Missing, QStringLiteral("the file holds no tables yet"), 0};
    if (applicationId.toInt() != schema::applicationId)
        return {Problem::Foreign,
                QStringLiteral("application_id 0x%1").arg(applicationId.toUInt(), 8, 16, QLatin1Char('0')), 0};
    if (version.toInt() > schema::currentVersion())
        return {Problem::Newer,
                QStringLiteral("schema version %1, this program knows up to %2")
                    .arg(version.toInt()).arg(schema::currentVersion()), 0};
    if (version.toInt() < 1)
        return {Problem::Corrupt, QStringLiteral("schema version %1").arg(version.toInt()), 0};
    if (!single(QStringLiteral("PRAGMA quick_check"), check))
        return failure(query.lastError());
    if (check.toString() != QLatin1String("ok"))
        return {Problem::Corrupt, check.toString(), 0};
    return {};
}

// The header's own fields, read without SQLite: a file that is plainly not
// ours, or is a newer program's, is not opened by SQLite at all, which would
// leave its log and shared-memory files beside a record in log mode.
std::optional<Finding> judgeHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return std::nullopt;   // SQLite judges a file this short
    if (!header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return Finding {Problem::Corrupt, QStringLiteral("not a SQLite database"), 0};
    const auto field = [&header](int offset) { return qFromBigEndian<quint32>(header.constData() + offset); };
    const quint32 version = field(60), applicationId = field(68);
    if (applicationId != 0 && applicationId != quint32(schema::applicationId))
        return Finding {Problem::Foreign, QStringLiteral("application_id 0x%1").arg(applicationId, 8, 16, QLatin1Char('0')), 0};
    if (applicationId == quint32(schema::applicationId) && version > quint32(schema::currentVersion()))
        return Finding {Problem::Newer,
                        QStringLiteral("schema version %1, this program knows up to %2")
                            .arg(version).arg(schema::currentVersion()), 0};
    return std::nullopt;
}

// A write-ahead-log record in a folder the account cannot write to cannot be
// opened even for reading, for want of its shared-memory file; nobody can be
// writing there, so it is read as an unchanging file.
QString immutableUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
           + QStringLiteral("?immutable=1");
}

QString readWriteUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
           + QStringLiteral("?mode=rw");
}

bool cannotMakeSharedMemory(const Finding &finding, const QString &path)
{
    constexpr int sqliteReadOnly = 8, sqliteCantOpen = 14;
    return (finding.sqliteCode == sqliteReadOnly || finding.sqliteCode == sqliteCantOpen)
           && !permitted(QFileInfo(path).absolutePath(), W_OK);
}

// A writer killed in the middle of its log leaves the log to be replayed by
// the next connection, and replaying it needs a connection that may write
// (SQLite's "readonly recovery"): such a connection of the account's, which
// only brings the file to its last commit, replays it; then the record is
// read as usual.
bool logNeedsReplay(const Finding &finding, const QString &path)
{
    constexpr int sqliteReadOnly = 8;
    return finding.sqliteCode == sqliteReadOnly && permitted(QFileInfo(path).absolutePath(), W_OK)
           && permitted(path, W_OK);
}

void replayLog(const QString &path)
{
    Connection writer(QStringLiteral("log-replay"));
    if (!writer.open(readWriteUri(path), QStringLiteral("QSQLITE_OPEN_URI")))
        return;
    QSqlQuery query(writer.db());
    query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
}

Finding openChecked(Connection &connection, const QString &path)
{
    connection.open(path, readOnly);
    Finding finding = examine(connection.db());
    if (logNeedsReplay(finding, path)) {
        connection.close();
        replayLog(path);
        connection.open(path, readOnly);
        finding = examine(connection.db());
    }
    if (cannotMakeSharedMemory(finding, path)) {
        connection.open(immutableUri(path), readOnly + QStringLiteral(";QSQLITE_OPEN_URI"));
        finding = examine(connection.db());
    }
    if (finding.problem != Problem::None)
        connection.close();
    return finding;
}

// Before SQLite is asked: a record that is not there, or that the account
// may not see.
Finding lookBefore(const QString &path)
{
    if (path.isEmpty())
        return {Problem::Unreadable, QStringLiteral("this account has no data folder"), 0};
    if (!QFileInfo::exists(path)) {
        const QString folder = nearestExistingFolder(QFileInfo(path).absolutePath());
        if (!permitted(folder, R_OK | X_OK))
            return {Problem::Unreadable, folder + QStringLiteral(": ") + systemError(), 0};
        return {Problem::Missing, {}, 0};
    }
    if (!permitted(path, R_OK))
        return {Problem::Unreadable, systemError(), 0};
    return judgeHeader(path).value_or(Finding {});
}

QString isolated(const QString &text)
{
    // First-strong isolate: a Latin path keeps its own order inside Arabic text.
    return QChar(0x2068) + text + QChar(0x2069);
}

} // namespace

QString defaultRecordPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/record.sqlite");
}

RecordError openForReading(Connection &connection, const QString &path)
{
    Finding finding = lookBefore(path);
    if (finding.problem == Problem::None)
        finding = openChecked(connection, path);
    return {finding.problem, path, finding.detail};
}

OpenedRecord openForReading(const QString &path)
{
    OpenedRecord record {Connection(QStringLiteral("reader")), {}};
    record.error = openForReading(record.connection, path);
    return record;
}

OpenedRecord openExistingForWriting(const QString &path, const QString &purpose)
{
    OpenedRecord record {Connection(purpose), {}};
    if (const OpenedRecord check = openForReading(path); check.error.failed()) {
        record.error = check.error;
        return record;
    }
    const auto failed = [&](const QString &nativeCode, const QString &text) {
        record.connection.close();
        record.error = {problemOfSqliteCode(sqliteResultCode(nativeCode)), path, text};
        return std::move(record);
    };
    // mode=rw: a record removed since the check is not made again here.
    if (!record.connection.open(readWriteUri(path), QStringLiteral("QSQLITE_OPEN_URI")))
        return failed(record.connection.db().lastError().nativeErrorCode(), record.connection.db().lastError().text());
    if (const schema::MigrationError error = schema::migrate(record.connection.db()); error.failed())
        return failed(error.nativeCode, error.text);
    return record;
}

QString describeProblem(Problem problem, const QString &path, const QString &detail)
{
    const QString file = QStringLiteral("«") + isolated(QDir::toNativeSeparators(path)) + QStringLiteral("»");
    QString sentence;
    switch (problem) {
    case Problem::None:
        sentence = QStringLiteral("سجل التقدّم في الملف %1 سليم وجاهز.");
        break;
    case Problem::Missing:
        sentence = QStringLiteral("لا يوجد سجل تقدّم بعد في الملف %1: لم يُسجَّل أي اختبار حتى الآن.");
        break;
    case Problem::Unreadable:
        sentence = QStringLiteral("تعذّرت قراءة سجل التقدّم %1 أو إنشاؤه: لا يسمح النظام بالوصول إلى الملف أو إلى مجلده.");
        break;
    case Problem::ReadOnly:
        sentence = QStringLiteral("سجل التقدّم %1 للقراءة فقط: لا يمكن حفظ نتائج جديدة فيه.");
        break;
    case Problem::Corrupt:
        sentence = QStringLiteral("ملف سجل التقدّم %1 تالف ولا يمكن قراءته.");
        break;
    case Problem::Foreign:
        sentence = QStringLiteral("الملف %1 ليس سجل تقدّم لهذا البرنامج، بل ملف لبرنامج آخر.");
        break;
    case Problem::Newer:
        sentence = QStringLiteral("سجل التقدّم %1 كتبه إصدار أحدث من هذا البرنامج، فتُرك كما هو دون أي تغيير؛ حدِّث البرنامج لاستعماله.");
        break;
    case Problem::Locked:
        sentence = QStringLiteral("سجل التقدّم %1 مشغول ببرنامج آخر منذ مدة طويلة؛ أعد المحاولة بعد قليل.");
        break;
    case Problem::DiskFull:
        sentence = QStringLiteral("لا توجد مساحة كافية على القرص لحفظ سجل التقدّم %1.");
        break;
    case Problem::CopiesLeft:
        sentence = QStringLiteral("أُفرغ سجل التقدّم %1، لكن تعذّر حذف نسخ قديمة منه وُضعت بجانبه.");
        break;
    }
    sentence = sentence.arg(file);
    if (!detail.isEmpty())
        sentence += QStringLiteral(" (") + isolated(detail) + QStringLiteral(")");
    return sentence;
}

QString RecordError::english() const
{
    const QString file = QDir::toNativeSeparators(path);
    QString sentence;
    switch (problem) {
    case Problem::None:
        sentence = QStringLiteral("The progress record %1 is sound.");
        break;
    case Problem::Missing:
        sentence = QStringLiteral("There is no progress record at %1 yet: no test has been recorded.");
        break;
    case Problem::Unreadable:
        sentence = QStringLiteral("The progress record %1 cannot be read or made: the system denies access to it or its folder.");
        break;
    case Problem::ReadOnly:
        sentence = QStringLiteral("The progress record %1 is read-only: new results cannot be kept in it.");
        break;
    case Problem::Corrupt:
        sentence = QStringLiteral("The progress record %1 is damaged and cannot be read.");
        break;
    case Problem::Foreign:
        sentence = QStringLiteral("The file %1 is not this program's progress record but another program's file.");
        break;
    case Problem::Newer:
        sentence = QStringLiteral("The progress record %1 was written by a newer version of this program and is left as it is; update the program to use it.");
        break;
    case Problem::Locked:
        sentence = QStringLiteral("The progress record %1 has been held by another program for too long; try again shortly.");
        break;
    case Problem::DiskFull:
        sentence = QStringLiteral("There is not enough disk space to keep the progress record %1.");
        break;
    case Problem::CopiesLeft:
        sentence = QStringLiteral("The progress record %1 was emptied, but earlier copies of it put aside beside it could not be deleted.");
        break;
    }
    sentence = sentence.arg(file);
    if (!detail.isEmpty())
        sentence += QStringLiteral(" (") + detail + QStringLiteral(")");
    return sentence;
}

} // namespace record
