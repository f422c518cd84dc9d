/*
 * Gathers who runs the program and where: the host name from Qt, then the login and full name from
 * the user database entry for the effective user id. When that entry is missing or gives no login,
 * the USER environment variable is used, and after it the numeric user id, so the login is never
 * left empty.
 */
#include "identity.h"

#include <QSysInfo>
#include <QtGlobal>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace record {

QString fullNameFromGecos(QByteArrayView gecos)
{
    const qsizetype comma = gecos.indexOf(',');
    // For "Full Name,Room 4,," this keeps "Full Name"; a field with no comma is taken whole.
    const QByteArrayView name = comma < 0 ? gecos : gecos.first(comma);
    return QString::fromUtf8(name).trimmed();
}

Identity currentIdentity()
{
    Identity identity;
    identity.host = QSysInfo::machineHostName();

    const uid_t uid = ::geteuid();
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // Starts at the size sysconf suggests, or 16 KiB when it suggests none; the loop doubles it on
    // ERANGE until it reaches 1 MiB.
    std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);

    if (error == 0 && found) {
        identity.login = QString::fromUtf8(found->pw_name);
        identity.fullName = fullNameFromGecos(found->pw_gecos ? found->pw_gecos : "");
    }
    // An account the user database does not know (a container, a broken
    // directory service) still has a name to record.
    if (identity.login.isEmpty())
        identity.login = qEnvironmentVariable("USER");
    if (identity.login.isEmpty())
        identity.login = QString::number(uid);
    return identity;
}

} // namespace record
