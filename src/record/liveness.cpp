#include "liveness.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>

#include <unistd.h>

namespace record {

namespace {

QString thisComputer()
{
    const QByteArray id = QSysInfo::machineUniqueId();
    return id.isEmpty() ? QSysInfo::machineHostName() : QString::fromLatin1(id);
}

QString thisBoot()
{
    const QByteArray id = QSysInfo::bootUniqueId();
    return id.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(id);
}

// The process's start, in clock ticks since boot (proc(5), field 22): a pid
// given to a new process later has another.
QString startOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command's name, in parentheses, may hold spaces; the fields after it do not.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr int startField = 22 - 3;   // counted from field 3, the first after the name
    return fields.size() > startField ? QString::fromLatin1(fields.at(startField)) : QString();
}

} // namespace

QString writerMark(pid_t pid)
{
    const QString start = startOf(pid);
    if (start.isEmpty())
        return {};
    return QStringList {thisComputer(), thisBoot(), QString::number(pid), start}.join(QLatin1Char(' '));
}

QString ownWriterMark()
{
    static const QString mark = writerMark(::getpid());
    return mark;
}

Writer writerOf(const QString &mark)
{
    const QStringList parts = mark.split(QLatin1Char(' '));
    if (parts.size() != 4 || parts.at(0) != thisComputer())
        return Writer::Unknown;
    if (parts.at(1) != thisBoot())
        return Writer::Gone;
    bool ok = false;
    const pid_t pid = pid_t(parts.at(2).toLongLong(&ok));
    if (!ok || pid <= 0)
        return Writer::Unknown;
    return startOf(pid) == parts.at(3) ? Writer::Running : Writer::Gone;
}

} // namespace record
