#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Reads a bitmap built into the program without Qt's image reader, when it is
// stored plainly (uncompressed pixels, 24-bit): the reader first looks through
// every image-format plugin and converts the pixels one by one, which on the
// splash's way to the screen took about as long as the rest of the splash
// together. A resource that rcc compressed is unpacked first. Anything else,
// or a damaged header, goes to Qt's reader as usual.
QImage readPlainBitmap(const QString &resourcePath);

// The bitmap the bytes hold when they are such a plain bitmap, in full; a
// null image otherwise. A bitmap stored top row first is not copied: the
// image keeps the bytes and paints from them, so a picture built into the
// program is read only where it shows (the splash's background shows two of
// its 408 rows). One stored bottom-up is copied the right way round.
QImage plainBitmap(const QByteArray &bytes);
