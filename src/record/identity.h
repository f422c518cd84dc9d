#pragma once

// Who took a test and where: the account's login and full name, and the
// computer's host name. Nothing else about the child is recorded.

#include <QByteArrayView>
#include <QString>

namespace record {

struct Identity
{
    QString login;
    QString fullName;   // '' when the account gives none
    QString host;
};

// The account this program runs under, from the system's user database.
Identity currentIdentity();

// The full name in an account's GECOS field: its first comma-separated part.
QString fullNameFromGecos(QByteArrayView gecos);

} // namespace record
