#pragma once

#include <QImage>
#include <QString>

#include <span>

// Reads a bitmap built into the program as it lies there, without Qt's image
// reader, when it is stored plainly (uncompressed, 24-bit, bottom-up): the
// reader first looks through every image-format plugin and converts the
// pixels one by one, which on the splash's way to the screen took about as
// long as the rest of the splash together. Anything else, or a damaged
// header, goes to Qt's reader as usual.
QImage readPlainBitmap(const QString &resourcePath);

// The bitmap the bytes hold when they are such a plain bitmap, in full; a
// null image otherwise.
QImage plainBitmap(std::span<const uchar> bytes);
