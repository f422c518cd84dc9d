#pragma once

// Calls taken at run time from a library that one of Qt's SQL drivers loads
// (libsqlite3, libpq), so that the program itself does not link it.

#include <QLibrary>

namespace record {

// Points `call` at the function `name` of `library`, or at null where the
// library has no such function.
template <typename F>
void resolveCall(QLibrary &library, F &call, const char *name)
{
    call = reinterpret_cast<F>(library.resolve(name));
}

} // namespace record
