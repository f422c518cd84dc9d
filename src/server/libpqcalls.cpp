/*
 * Loads libpq on first use and hands each of six calls to the function it resolved, so the program
 * runs without libpq linked in. Every wrapper goes through one shared table of pointers. Where the
 * library or a symbol is missing, a wrapper does nothing or returns libpq's own failure value:
 * null, 0 or -1.
 */
#include "libpqcalls.h"

#include "drivercall.h"

namespace server::libpq {

namespace {

struct Calls
{
    decltype(&PQconndefaults) conndefaults = nullptr;
    decltype(&PQconninfoFree) conninfoFree = nullptr;
    decltype(&PQgetCancel) getCancel = nullptr;
    decltype(&PQcancel) cancel = nullptr;
    decltype(&PQfreeCancel) freeCancel = nullptr;
    decltype(&PQsocket) socket = nullptr;
};

// Loaded once, from any thread (the watchdog cancels on a thread of its own),
// and never unloaded: the driver shares the library.
const Calls &calls()
{
    // A function-local static is initialised once even when the GUI thread and the watchdog's
    // thread both call at the same time, so the library is loaded only once.
    static const Calls loaded = [] {
        Calls c;
        // Asks for libpq by its major version 5, the library's versioned name.
        QLibrary library(QStringLiteral("pq"), 5);
        // If it does not load, every pointer stays null and each wrapper takes its fallback.
        if (!library.load())
            return c;
        record::resolveCall(library, c.conndefaults, "PQconndefaults");
        record::resolveCall(library, c.conninfoFree, "PQconninfoFree");
        record::resolveCall(library, c.getCancel, "PQgetCancel");
        record::resolveCall(library, c.cancel, "PQcancel");
        record::resolveCall(library, c.freeCancel, "PQfreeCancel");
        record::resolveCall(library, c.socket, "PQsocket");
        return c;
    }();
    return loaded;
}

} // namespace

PQconninfoOption *conndefaults()
{
    return calls().conndefaults ? calls().conndefaults() : nullptr;
}

void conninfoFree(PQconninfoOption *options)
{
    if (calls().conninfoFree)
        calls().conninfoFree(options);
}

PGcancel *getCancel(PGconn *connection)
{
    return calls().getCancel ? calls().getCancel(connection) : nullptr;
}

int cancel(PGcancel *request, char *error, int errorSize)
{
    // 0 is what PQcancel itself returns when a cancel could not be sent.
    return calls().cancel ? calls().cancel(request, error, errorSize) : 0;
}

void freeCancel(PGcancel *request)
{
    if (calls().freeCancel)
        calls().freeCancel(request);
}

int socket(const PGconn *connection)
{
    // -1 is PQsocket's answer when there is no open connection.
    return calls().socket ? calls().socket(connection) : -1;
}

} // namespace server::libpq
