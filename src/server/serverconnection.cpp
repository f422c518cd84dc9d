#include "serverconnection.h"

#include "statementwatchdog.h"
#include "systemsettings.h"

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
    return QChar(0x2068) + text + QChar(0x2069);
}

QString named(const QString &service)
{
    return QStringLiteral("«") + isolated(service) + QStringLiteral("»");
}

QString withDetail(QString sentence, const QString &detail)
{
    if (!detail.isEmpty())
        sentence += QStringLiteral(" (") + isolated(detail) + QStringLiteral(")");
    return sentence;
}

qint64 count(std::chrono::seconds seconds)
{
    return seconds.count();
}

} // namespace

QString configuredService()
{
    const QString file = record::systemSettingsFile();
    if (file.isEmpty())
        return {};
    const QSettings settings(file, QSettings::IniFormat);
    return settings.value(QStringLiteral("server/service")).toString().trimmed();
}

bool isValidServiceName(const QString &service)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return plain.match(service).hasMatch();
}

QString connectOptions(const QString &service, const ConnectionBounds &bounds)
{
    using namespace std::chrono;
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
    }.join(QLatin1Char(';'));
}

QString detailOf(const QSqlError &error)
{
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
    if (query.exec(QStringLiteral("SELECT current_version, oldest_accepted FROM quiz.quiz_schema_versions()"))
        && query.next()) {
        versions.current = query.value(0).toInt();
        versions.oldestAccepted = query.value(1).toInt();
        return versions;
    }
    const QSqlError newer = query.lastError();
    if (query.exec(QStringLiteral("SELECT quiz.quiz_schema_version()")) && query.next()) {
        versions.current = versions.oldestAccepted = query.value(0).toInt();
        return versions;
    }
    versions.error = detailOf(newer);
    return versions;
}

} // namespace

ServerConnection connectToServer(const QString &service, const QString &connectionName,
                                 const ConnectionBounds &bounds, StatementWatchdog *watchdog,
                                 std::chrono::milliseconds statementLimit)
{
    ServerConnection connection;
    if (!isValidServiceName(service)) {
        connection.error = message::badServiceName(service);
        return connection;
    }
    const auto fail = [&connection, &connectionName](const QString &error) {
        connection.error = error;
        disconnectFromServer(connection, connectionName);
        return connection;
    };
    connection.db = QSqlDatabase::addDatabase(driverName, connectionName);
    if (!connection.db.isValid())
        return fail(message::cannotConnect(service, detailOf(connection.db.lastError())));
    connection.db.setConnectOptions(connectOptions(service, bounds));
    if (!connection.db.open())
        return fail(message::cannotConnect(service, detailOf(connection.db.lastError())));

    if (watchdog)
        watchdog->arm(connection.db, statementLimit);
    const Versions versions = serverVersions(connection.db);
    if (watchdog && watchdog->disarm())
        return fail(message::cannotConnect(service, QStringLiteral("no answer within %1 ms").arg(statementLimit.count())));
    if (!versions.error.isEmpty())
        return fail(message::notOurTables(service, versions.error));
    if (versions.current < schemaVersion || versions.oldestAccepted > schemaVersion) {
        connection.versionMismatch = true;
        return fail(message::otherVersion(service, versions.current));
    }
    return connection;
}

void disconnectFromServer(ServerConnection &connection, const QString &connectionName)
{
    if (!connection.db.isValid() && !QSqlDatabase::contains(connectionName))
        return;
    connection.db.close();
    connection.db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

namespace message {

QString badServiceName(const QString &service)
{
    return QStringLiteral("اسم خدمة خادم الصف %1 في ملف إعدادات النظام غير صالح؛ لن يُرسَل شيء.")
        .arg(named(service));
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
    return QStringLiteral("لم يحفظ خادم الصف (الخدمة %1) بعض الصفوف: %2 تخالف ما عنده بالمفتاح نفسه فحُفظت جانبًا،"
                          " و%3 رُفضت. لن تُرسَل ثانيةً. (class server: %2 conflicting rows kept aside, %3 refused)")
        .arg(named(service))
        .arg(conflicts)
        .arg(refused);
}

QString readFailed(const QString &service, const QString &detail)
{
    return withDetail(QStringLiteral("تعذّرت قراءة نتائج الصف من خادم الصف (الخدمة %1).").arg(named(service)),
                      detail);
}

} // namespace message

} // namespace server
