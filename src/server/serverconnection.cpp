/*
 * Turns a pg_service.conf service name into QPSQL connect options, opens a connection with them
 * and checks that the server's tables are a version this program accepts. connectToServer first
 * checks the name, then builds the options: the bounds alone, or, with a pinned file, every libpq
 * keyword spelled out. Next it adds and opens a connection under the caller's name, runs the
 * version query under an optional watchdog and compares the versions. Each failure closes and
 * removes that named connection before returning. The message functions wrap service names and
 * server details in Unicode isolates so they read correctly inside Arabic sentences.
 */
#include "serverconnection.h"

#include "libpqcalls.h"
#include "statementwatchdog.h"
#include "systemsettings.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace server {

namespace {

const QString driverName = QStringLiteral("QPSQL");

// First-strong isolate: a Latin name or message keeps its own order inside Arabic text.
QString isolated(const QString &text)
{
    // The closing U+2069 ends the isolate, so the Arabic text after the name keeps its own
    // direction.
    return QChar(0x2068) + text + QChar(0x2069);
}

QString named(const QString &service)
{
    return QStringLiteral("«") + isolated(service) + QStringLiteral("»");
}

QString withDetail(QString sentence, const QString &detail)
{
    // With an empty detail the sentence is returned as it stands, without empty parentheses.
    if (!detail.isEmpty())
        sentence += QStringLiteral(" (") + isolated(detail) + QStringLiteral(")");
    return sentence;
}

qint64 count(std::chrono::seconds seconds)
{
    // libpq takes whole seconds here; for example the default connect bound of 5 s is written as
    // connect_timeout=5.
    return seconds.count();
}

} // namespace

QString configuredServiceFile()
{
    // No settings file, or a blank service_file value, falls back to the Debian system file.
    const QString file = record::systemSettingsFile();
    const QString named = file.isEmpty() ? QString()
                                         : QSettings(file, QSettings::IniFormat)
                                               .value(QStringLiteral("server/service_file"))
                                               .toString()
                                               .trimmed();
    return named.isEmpty() ? QString::fromLatin1(systemServiceFile) : named;
}

bool isValidServiceName(const QString &service)
{
    // Anchored at both ends and using '+', so an empty name and any name with a space, ';' or
    // quote is rejected.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return plain.match(service).hasMatch();
}

QString connectOptions(const QString &service, const ConnectionBounds &bounds)
{
    using namespace std::chrono;
    // With the default bounds and service quiz this gives
    // service=quiz;connect_timeout=5;keepalives=1;keepalives_idle=10;keepalives_interval=5;keepalives_count=3;tcp_user_timeout=20000;options='-c
    // statement_timeout=30000';application_name=...;gssencmode=disable. The two timeouts are in
    // milliseconds.
    return QStringList {
        QStringLiteral("service=") + service,
        QStringLiteral("connect_timeout=%1").arg(count(bounds.connect)),
        QStringLiteral("keepalives=1"),
        QStringLiteral("keepalives_idle=%1").arg(count(bounds.keepaliveIdle)),
        QStringLiteral("keepalives_interval=%1").arg(count(bounds.keepaliveInterval)),
        QStringLiteral("keepalives_count=%1").arg(bounds.keepaliveCount),
        QStringLiteral("tcp_user_timeout=%1").arg(duration_cast<milliseconds>(bounds.unacknowledged).count()),
        QStringLiteral("options='-c statement_timeout=%1'")
            .arg(duration_cast<milliseconds>(bounds.statement).count()),
        QStringLiteral("application_name=column-arithmetic-quiz"),
        // The lab signs in with TLS certificates or passwords, never
        // Kerberos: libpq then leaves the Kerberos library alone, whose
        // state a process that ends with the sender left behind could
        // otherwise tear down under it.
        QStringLiteral("gssencmode=disable"),
    }.join(QLatin1Char(';'));
}

namespace {

// One service's settings in a pg_service.conf: key=value lines under
// [service], '#' starting a comment line, as libpq reads the file.
bool readService(const QString &path, const QString &service, QHash<QString, QString> &settings, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be opened is reported in the same words.
        error = QStringLiteral("service file \"%1\" not found").arg(path);
        return false;
    }
    bool inService = false, found = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Every section header resets inService, so the keys are taken only from [service]
            // sections. A repeated section adds its keys again, and later values replace earlier
            // ones in the hash.
            inService = line == QLatin1Char('[') + service + QLatin1Char(']');
            found = found || inService;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line with no '=', or one that starts with '=', is skipped.
        if (inService && equals > 0)
            settings.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    // An empty [service] section still counts as found and succeeds.
    if (!found)
        error = QStringLiteral("definition of service \"%1\" not found in %2").arg(service, path);
    return found;
}

QString quotedValue(QString value)
{
    // Backslashes are doubled before quotes are escaped, so the backslash added before a quote is
    // not doubled again; for example it's becomes 'it\'s'.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

} // namespace

PinnedOptions pinnedConnectOptions(const QString &serviceFile, const QString &service, const ConnectionBounds &bounds)
{
    PinnedOptions pinned;
    QHash<QString, QString> given;
    if (!readService(serviceFile, service, given, pinned.error))
        return pinned;
    // The program's own settings: the bounds and its name.
    QHash<QString, QString> ours;
    // Parses the program's own option string back into keys and values. Only the first '=' splits
    // each entry, so options='-c statement_timeout=30000' becomes key options with value -c
    // statement_timeout=30000 once its quotes are removed.
    for (const QString &option : connectOptions(service, bounds).split(QLatin1Char(';'))) {
        const qsizetype equals = option.indexOf(QLatin1Char('='));
        QString value = option.mid(equals + 1);
        if (value.startsWith(QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        ours.insert(option.left(equals), value);
    }
    // Without service the pinned string cannot send libpq back to another service file.
    ours.remove(QStringLiteral("service"));
    // Files libpq would otherwise look for in the account's home.
    const QString nowhere = QStringLiteral("/dev/null/not-in-the-service-file");
    const QHash<QString, QString> notFromHome {
        {QStringLiteral("passfile"), QStringLiteral("/dev/null")}, {QStringLiteral("sslcert"), nowhere},
        {QStringLiteral("sslkey"), nowhere},     {QStringLiteral("sslrootcert"), nowhere},
        {QStringLiteral("sslcrl"), nowhere},     {QStringLiteral("sslcrldir"), nowhere},
    };
    QStringList options;
    PQconninfoOption *defaults = libpq::conndefaults();
    // libpq's table of keywords ends with a null keyword.
    for (PQconninfoOption *option = defaults; option && option->keyword; ++option) {
        const QString keyword = QString::fromLatin1(option->keyword);
        if (keyword == QLatin1String("service"))
            continue;
        // The compiled default is libpq's built-in value, not the one it would take from a PG*
        // variable.
        QString value = option->compiled ? QString::fromLocal8Bit(option->compiled) : QString();
        // Order of precedence: the program's bounds, then the service file, then the paths above,
        // then the built-in default. For example, an sslmode given in the file is kept, while an
        // sslcert it does not name points nowhere.
        value = ours.value(keyword, given.value(keyword, notFromHome.value(keyword, value)));
        // QPSQL turns every ';' of its options into a space.
        if (value.contains(QLatin1Char(';'))) {
            // On this error the loop stops and the options are left empty; the caller reports the
            // error instead.
            pinned.error = QStringLiteral("%1 in service \"%2\" holds a ';'").arg(keyword, service);
            break;
        }
        // Every keyword is written out, even when its value is empty, so libpq has nothing left to
        // fill in from the account.
        options << keyword + QLatin1Char('=') + quotedValue(value);
    }
    // Freed on every path, including after the early break.
    libpq::conninfoFree(defaults);
    if (pinned.error.isEmpty())
        pinned.options = options.join(QLatin1Char(';'));
    return pinned;
}

QString detailOf(const QSqlError &error)
{
    // The server's own text comes first; the driver's text is used only when the server said
    // nothing.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    // libpq's messages run over several lines; one line reads better in a window.
    text.replace(QRegularExpression(QStringLiteral("\\s*\\n\\s*")), QStringLiteral(" "));
    return text;
}

namespace {

struct Versions
{
    int current = 0;
    int oldestAccepted = 0;
    QString error;
};

// Version 1's servers know only quiz_schema_version(), which later servers
// keep for version 1's programs.
Versions serverVersions(QSqlDatabase &db)
{
    Versions versions;
    QSqlQuery query(db);
    // A query that fails, or one that returns no row, both fall through to the older function.
    if (query.exec(QStringLiteral("SELECT current_version, oldest_accepted FROM quiz.quiz_schema_versions()"))
        && query.next()) {
        versions.current = query.value(0).toInt();
        versions.oldestAccepted = query.value(1).toInt();
        return versions;
    }
    // Saved before the second exec, which replaces lastError. If both queries fail, the newer
    // function's error is the one reported.
    const QSqlError newer = query.lastError();
    if (query.exec(QStringLiteral("SELECT quiz.quiz_schema_version()")) && query.next()) {
        // A server with only the old function accepts exactly one version, so with schemaVersion 3
        // a server answering 1 fails the check below.
        versions.current = versions.oldestAccepted = query.value(0).toInt();
        return versions;
    }
    versions.error = detailOf(newer);
    return versions;
}

} // namespace

ServerConnection connectToServer(const QString &service, const QString &connectionName,
                                 const ConnectionBounds &bounds, const ConnectAs &as)
{
    ServerConnection connection;
    // Checked first, because the name goes into the option string without quotes.
    if (!isValidServiceName(service)) {
        connection.error = as.teacher ? message::teacherBadServiceName(service) : message::badServiceName(service);
        return connection;
    }
    const auto cannotConnect = as.teacher ? &message::teacherCannotConnect : &message::cannotConnect;
    QString options = connectOptions(service, bounds);
    if (!as.pinnedServiceFile.isEmpty()) {
        const PinnedOptions pinned = pinnedConnectOptions(as.pinnedServiceFile, service, bounds);
        if (!pinned.error.isEmpty()) {
            connection.error = cannotConnect(service, pinned.error);
            return connection;
        }
        options = pinned.options;
    }
    // Returns the connection after it has been closed and its name removed, so no registered
    // connection is left behind on failure.
    const auto fail = [&connection, &connectionName](const QString &error) {
        connection.error = error;
        disconnectFromServer(connection, connectionName);
        return connection;
    };
    connection.db = QSqlDatabase::addDatabase(driverName, connectionName);
    if (!connection.db.isValid())
        return fail(cannotConnect(service, detailOf(connection.db.lastError())));
    connection.db.setConnectOptions(options);
    if (!connection.db.open())
        return fail(cannotConnect(service, detailOf(connection.db.lastError())));
    // Only the version query runs under the watchdog; open() is bounded by connect_timeout.
    if (as.watchdog)
        as.watchdog->arm(connection.db, as.statementLimit);
    const Versions versions = serverVersions(connection.db);
    // A true from disarm() is reported as no answer, and this check comes before the query's own
    // error.
    if (as.watchdog && as.watchdog->disarm())
        return fail(cannotConnect(service, QStringLiteral("no answer within %1 ms").arg(as.statementLimit.count())));
    if (!versions.error.isEmpty())
        return fail(as.teacher ? message::teacherNotOurTables(service, versions.error)
                               : message::notOurTables(service, versions.error));
    // Accepts a server whose window includes 3. For example, (4, 3) passes, (4, 4) fails on oldest
    // accepted, and (2, 1) fails on current.
    if (versions.current < schemaVersion || versions.oldestAccepted > schemaVersion) {
        connection.versionMismatch = true;
        return fail(as.teacher ? message::teacherOtherVersion(service, versions.current)
                               : message::otherVersion(service, versions.current));
    }
    return connection;
}

void disconnectFromServer(ServerConnection &connection, const QString &connectionName)
{
    // Nothing to do when there is neither a valid handle nor a registered name, so calling it
    // twice is harmless.
    if (!connection.db.isValid() && !QSqlDatabase::contains(connectionName))
        return;
    connection.db.close();
    // The handle is dropped first, because Qt warns if a copy is still alive when removeDatabase
    // runs.
    connection.db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

namespace message {

QString badServiceName(const QString &service)
{
    return QStringLiteral("اسم خدمة خادم الصف %1 في ملف إعدادات النظام غير صالح؛ لن يُرسَل شيء.")
        .arg(named(service));
}

QString teacherBadServiceName(const QString &service)
{
    // The name here is only isolated, not wrapped in guillemets, because the sentence supplies its
    // own.
    return QStringLiteral("«%1» ليس اسم خدمة: بعد --server يأتي اسم خدمة من ملف الخدمات، حروف وأرقام و_ و- و. فقط."
                          " (--server needs a service name)")
        .arg(isolated(service));
}

QString teacherCannotConnect(const QString &service, const QString &detail)
{
    return withDetail(QStringLiteral("تعذّر الاتصال بخادم الصف (الخدمة %1) لقراءة نتائج الصف؛ تحقّقي من اسم الخدمة"
                                     " في ملف الخدمات ومن أن الخادم يعمل.")
                          .arg(named(service)),
                      detail);
}

QString teacherNotOurTables(const QString &service, const QString &detail)
{
    return withDetail(QStringLiteral("خادم الصف (الخدمة %1) لا يحمل جداول هذا البرنامج، فلا نتائج صف فيه.").arg(named(service)),
                      detail);
}

QString teacherOtherVersion(const QString &service, int found)
{
    // QString::arg fills the lowest-numbered placeholder each time, so both %2 and both %3 get the
    // same value.
    return QStringLiteral("جداول خادم الصف (الخدمة %1) من الإصدار %2، وهذا البرنامج يقرأ الإصدار %3."
                          " (class server schema version %2, this program reads %3)")
        .arg(named(service))
        .arg(found)
        .arg(schemaVersion);
}

QString cannotConnect(const QString &service, const QString &detail)
{
    return withDetail(QStringLiteral("تعذّر الاتصال بخادم الصف (الخدمة %1)؛ سيُرسَل ما لم يُرسَل في المرة القادمة.")
                          .arg(named(service)),
                      detail);
}

QString notOurTables(const QString &service, const QString &detail)
{
    return withDetail(QStringLiteral("خادم الصف (الخدمة %1) لا يحمل جداول هذا البرنامج؛ لن يُرسَل إليه شيء.")
                          .arg(named(service)),
                      detail);
}

QString otherVersion(const QString &service, int found)
{
    return QStringLiteral("جداول خادم الصف (الخدمة %1) من الإصدار %2، وهذا البرنامج يحتاج الإصدار %3؛"
                          " لن يُرسَل إليه شيء حتى يتّفقا. (class server schema version %2, this program needs %3)")
        .arg(named(service))
        .arg(found)
        .arg(schemaVersion);
}

QString sendFailed(const QString &service, const QString &detail)
{
    return withDetail(QStringLiteral("تعذّر الإرسال إلى خادم الصف (الخدمة %1)؛ سيُرسَل ما لم يُرسَل في المرة القادمة.")
                          .arg(named(service)),
                      detail);
}

QString rowsNotStored(const QString &service, quint64 conflicts, quint64 refused)
{
    // The two counts fill %2 and %3 in both the Arabic text and the English text.
    return QStringLiteral("لم يحفظ خادم الصف (الخدمة %1) بعض الصفوف: %2 تخالف ما عنده بالمفتاح نفسه فحُفظت جانبًا،"
                          " و%3 رُفضت. لن تُرسَل ثانيةً. (class server: %2 conflicting rows kept aside, %3 refused)")
        .arg(named(service))
        .arg(conflicts)
        .arg(refused);
}

QString rowsLeftOut(const QString &service, qint64 rows)
{
    // The row count fills %1 and the service name fills %2.
    return QStringLiteral("تُرك %1 من صفوف خادم الصف (الخدمة %2) لا يمكن عرضها (قيم خارج الحدود)؛ يُعرض الباقي."
                          " (%1 rows left out)")
        .arg(rows)
        .arg(named(service));
}

QString readFailed(const QString &service, const QString &detail)
{
    return withDetail(QStringLiteral("تعذّرت قراءة نتائج الصف من خادم الصف (الخدمة %1).").arg(named(service)),
                      detail);
}

QString classListNotCopied(const QString &service, const QString &detail)
{
    return withDetail(QStringLiteral("تعذّر نسخ قائمة الصف من خادم الصف (الخدمة %1)؛ تبقى القائمة التي على هذا الحاسوب"
                                     " حتى المرة القادمة. (class list not copied)")
                          .arg(named(service)),
                      detail);
}

QString classListNotStored(const QString &service, const QString &detail)
{
    return withDetail(QStringLiteral("لم توضع قائمة الصف على خادم الصف (الخدمة %1)، وبقيت القائمة التي كانت عليه."
                                     " (class list not stored)")
                          .arg(named(service)),
                      detail);
}

QString classListStored(const QString &service, qsizetype pupils)
{
    return QStringLiteral("%1 تلميذًا في قائمة الصف على خادم الصف (الخدمة %2)؛ تنسخها حواسيب المختبر عند بدئها.")
        .arg(pupils)
        .arg(named(service));
}

} // namespace message

} // namespace server
