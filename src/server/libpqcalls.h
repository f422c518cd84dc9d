#pragma once

// The few libpq calls the class server makes beside Qt's QPSQL driver,
// resolved from libpq when first made. Linked into the program, libpq and
// what it links (OpenSSL, GnuTLS, Kerberos, LDAP) were mapped and relocated at
// every start, some 4.5 MiB, on computers that mostly have no server; by the
// time a connection exists, the driver has libpq loaded anyway. Without
// libpq each call does nothing and answers as libpq does on failure.

#include <libpq-fe.h>

namespace server::libpq {

PQconninfoOption *conndefaults();
void conninfoFree(PQconninfoOption *options);
PGcancel *getCancel(PGconn *connection);
int cancel(PGcancel *request, char *error, int errorSize);
void freeCancel(PGcancel *request);
int socket(const PGconn *connection);

} // namespace server::libpq
