#pragma once

// A throw-away PostgreSQL cluster for the class server's tests, driven
// through tests/system/pg-lib.sh; the class database made from the
// program's own schema file; the service files and password files a lab
// computer and a teacher's account would have; and the records of a lab's
// computers.

#include "classsender.h"
#include "progressrecord.h"
#include "recordfixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <atomic>

namespace classserver {

// The roles every class database of a cluster shares (roles are the
// cluster's), and their passwords.
inline const QString pupilRole = QStringLiteral("lab_pupil");
inline const QString pupilPassword = QStringLiteral("pupils-can-only-add");
inline const QString teacherRole = QStringLiteral("ms_huda");
inline const QString teacherPassword = QStringLiteral("teacher's secret");

class Cluster
{
public:
    Cluster() : m_dir(QDir::tempPath() + QStringLiteral("/quiz-pg-XXXXXX")) {}
    ~Cluster() { script(QStringLiteral("destroy")); m_dir.setAutoRemove(false); }

    Cluster(const Cluster &) = delete;
    Cluster &operator=(const Cluster &) = delete;

    // Makes and starts the cluster, listed for the suite's clean-up should
    // this test die before it stops it.
    bool start()
    {
        QFile list(QStringLiteral(QUIZ_PG_CLUSTER_LIST));
        if (list.open(QIODevice::Append))
            list.write(m_dir.path().toUtf8() + '\n');
        if (!script(QStringLiteral("start")))
            return false;
        QFile port(m_dir.filePath(QStringLiteral("port")));
        port.open(QIODevice::ReadOnly);
        m_port = port.readAll().trimmed().toInt();
        return m_port > 0;
    }
    bool stop() { return script(QStringLiteral("stop")); }
    // TLS from now on: a school CA (caCertificate()) and a certificate for
    // 127.0.0.1 made by quiz-lab-setup; the group lab_computers signs in by
    // client certificate alone.
    bool turnTlsOn() { return script(QStringLiteral("tls"), {QStringLiteral(QUIZ_LAB_SETUP)}); }
    QString caCertificate() const { return m_dir.filePath(QStringLiteral("ca.crt")); }
    // A lab computer as the administrator adds it with quiz-lab-setup: its
    // certificate and key, its role (after the first class database, which
    // makes the pupils' group) in lab_computers.
    bool addComputer(const QString &name)
    {
        return script(QStringLiteral("computer"), {QStringLiteral(QUIZ_LAB_SETUP), name});
    }
    bool withdrawComputer(const QString &name)
    {
        return script(QStringLiteral("withdraw"), {QStringLiteral(QUIZ_LAB_SETUP), name});
    }
    QString computerFile(const QString &name, const char *file) const
    {
        return m_dir.filePath(QStringLiteral("lab/computers/%1/%2").arg(name, QLatin1String(file)));
    }
    bool crash() { return script(QStringLiteral("crash")); }

    int port() const { return m_port; }
    QString socketDir() const { return m_dir.filePath(QStringLiteral("socket")); }
    QString log() const
    {
        QFile file(m_dir.filePath(QStringLiteral("server.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000)) : QString();
    }

    // psql as the superuser, stopping at the first error. `output` gets
    // what it printed.
    bool psql(const QString &database, const QStringList &arguments, QString *output = nullptr) const
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("psql"),
                      QStringList {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                   QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), socketDir(),
                                   QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-U"),
                                   QStringLiteral("quizadmin"), QStringLiteral("-d"), database}
                          + arguments);
        const bool finished = process.waitForFinished(120000);
        if (output)
            *output = QString::fromUtf8(process.readAll());
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    bool sql(const QString &database, const QString &statements, QString *output = nullptr) const
    {
        return psql(database, {QStringLiteral("-c"), statements}, output);
    }

    // A class database as an administrator makes it: created, the schema
    // file run in it, the lab's login roles in their groups.
    bool makeClassDatabase(const QString &database, QString *output = nullptr) const
    {
        return sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database), output)
               && psql(database, {QStringLiteral("-f"), QStringLiteral(QUIZ_SERVER_SCHEMA)}, output)
               && sql(database,
                      QStringLiteral("DO $$ BEGIN"
                                     " IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN"
                                     "  CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE quiz_pupils; END IF;"
                                     " IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%3') THEN"
                                     "  CREATE ROLE %3 LOGIN PASSWORD '%4' IN ROLE quiz_teachers; END IF;"
                                     " END $$")
                          .arg(pupilRole, pupilPassword, teacherRole, QString(teacherPassword).replace(
                                                                          QLatin1Char('\''), QStringLiteral("''"))),
                      output);
    }

    // A superuser's connection over the socket, for looking at what arrived.
    QSqlDatabase adminConnection(const QString &database, const QString &name) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(QStringLiteral("host=%1;port=%2;user=quizadmin;dbname=%3")
                                 .arg(socketDir()).arg(m_port).arg(database));
        db.open();
        return db;
    }

private:
    bool script(const QString &command, const QStringList &more = {})
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("bash"), QStringList {QStringLiteral(QUIZ_PG_LIB), command, m_dir.path()} + more);
        return process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    int m_port = 0;
};

// The first column of the first row, on a superuser's connection; an
// invalid QVariant when the query fails.
inline QVariant scalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}

// Every row of a query, its columns joined by '|', one string a row.
inline QStringList rows(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QStringList all;
    if (!query.exec(sql))
        return {QStringLiteral("query failed: ") + query.lastError().text()};
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.record().count(); ++i)
            cells << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
        all << cells.join(QLatin1Char('|'));
    }
    return all;
}

// A pg_service.conf entry.
struct Service
{
    QString name;
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString password;   // none: from the password file
    QStringList more {};   // other settings, as key=value lines
};

inline bool writeServiceFile(const QString &path, const QList<Service> &services)
{
    QByteArray text;
    for (const Service &service : services) {
        text += "[" + service.name.toUtf8() + "]\n";
        text += "host=" + service.host.toUtf8() + "\n";
        text += "port=" + QByteArray::number(service.port) + "\n";
        text += "dbname=" + service.database.toUtf8() + "\n";
        text += "user=" + service.user.toUtf8() + "\n";
        if (!service.password.isEmpty())
            text += "password=" + service.password.toUtf8() + "\n";
        for (const QString &line : service.more)
            text += line.toUtf8() + "\n";
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A lab computer's service: verify-full against the school's CA, signing in
// with the computer's own certificate and key.
inline Service computerService(const Cluster &cluster, const QString &name, const QString &database,
                               const QString &computer)
{
    return Service {name, QStringLiteral("127.0.0.1"), cluster.port(), database, computer, QString(),
                    {QStringLiteral("sslmode=verify-full"), QStringLiteral("sslrootcert=") + cluster.caCertificate(),
                     QStringLiteral("sslcert=") + cluster.computerFile(computer, "client.crt"),
                     QStringLiteral("sslkey=") + cluster.computerFile(computer, "client.key")}};
}

// What a lab computer's tests look like: `tests` tests of `answers` judged
// answers each, every one ended, through the record's own writer.
// `pupil`, when given, is the pupil chosen at the start on a shared account:
// {id, name as shown}.
inline bool playTests(const QString &recordPath, const QString &computerId, const record::Identity &who,
                      int tests, int answers, const std::pair<QString, QString> &pupil = {})
{
    using namespace recordfixtures;
    ProgressRecordOptions options;
    options.path = recordPath;
    options.computerId = computerId;
    options.identity = who;
    ProgressRecord record(options);
    for (int t = 0; t < tests; ++t) {
        const auto operation = quiz::Operation((t % 4));
        auto started = startOf(operation, 2 + t % 3, t % 2 ? std::optional<int>(1) : std::nullopt,
                                      answers, t % 3 ? std::optional<int>(5) : std::nullopt);
        started.pupilId = pupil.first;
        started.pupilName = pupil.second;
        record.testStarted(started);
        int right = 0;
        for (int a = 1; a <= answers; ++a) {
            const bool isRight = (a + t) % 3 != 0;
            right += isRight;
            record.answerJudged(answerOf(a, 10 + a * 7 + t, 3 + a, operation, QString::number(100 + a),
                                         a % 5 ? std::optional<double>(100 + a) : std::nullopt, isRight,
                                         1.0 / 3 + a + t * 0.001, a % 7 ? 1 : 2));
        }
        record.testEnded(endOf(TestEnd(t % 5), answers, right));
    }
    return record.finish(std::chrono::minutes(5)) && record.lastError().isEmpty();
}

} // namespace classserver
