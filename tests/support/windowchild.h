#pragma once

// A window's control found by its object name; a name not found ends the
// test at once, naming it, rather than failing later on a null pointer.

#include <QWidget>
#include <QtGlobal>

namespace testsupport {

template<typename W>
W *child(const QWidget &window, const char *name)
{
    W *found = window.findChild<W *>(QLatin1String(name));
    if (!found)
        qFatal("no %s in the window", name);
    return found;
}

} // namespace testsupport
