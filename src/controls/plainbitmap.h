#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Reads a picture built into the program without Qt's image reader, where it
// is stored plainly: a bitmap of uncompressed 24-bit pixels, of 32-bit pixels
// with alpha or of 32-bit pixels without (painted as they are, with no
// conversion), or an icon whose first image has 16 or 256 colours and a mask.
// Qt's reader first looks through every image-format plugin and loads the
// one for icons, and converts the pixels one by one: on the splash's way to
// the screen that took about as long as the rest of the splash together, and
// for the window icon it brought the icon plugin and the PNG library into
// memory. A resource that rcc compressed is unpacked first. A null image for
// anything else, or a damaged header: the caller leaves that to Qt's reader.
QImage readPlainPicture(const QString &resourcePath);

// Gives the system back the pages of a picture built into the program
// unpacked, once nothing paints from them any more: pages of the program's
// file that were read stay in its memory for as long as it runs. Read again,
// they come back from the file. Only whole pages inside the picture's bytes
// are given back. Nothing is done for a picture rcc packed (its unpacked copy
// went with the image that held it), for one in a resource file registered
// at run time, nor on systems other than Linux.
void releasePicturePages(const QString &resourcePath);

// The bitmap the bytes hold when they are such a plain bitmap, in full; a
// null image otherwise. A bitmap stored top row first, its rows starting on
// a 32-bit boundary, is not copied: the image keeps the bytes and paints from
// them, so a picture built into the program is read only where it shows (the
// splash's background shows two of its 408 rows). Any other is copied, the
// right way round.
QImage plainBitmap(const QByteArray &bytes);

// The first image of an icon file when it is such a plain icon, with the
// pixels its mask leaves out transparent; a null image otherwise.
QImage plainIcon(const QByteArray &bytes);
