/*
 * Builds the names of set-aside record files from the record's path, a suffix for the problem and
 * a timestamp; every problem but Foreign gets the ".corrupt-" suffix.
 */
#include "movedaside.h"

#include <QFileInfo>

namespace record {

namespace {

QString reasonSuffix(Problem why)
{
    return why == Problem::Foreign ? QStringLiteral(".foreign-") : QStringLiteral(".corrupt-");
}

} // namespace

QString asidePath(const QString &path, Problem why, const QDateTime &when)
{
    return path + reasonSuffix(why) + when.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

QString asideNameFilter(const QString &path, Problem why)
{
    return QFileInfo(path).fileName() + reasonSuffix(why) + QLatin1Char('*');
}

} // namespace record
