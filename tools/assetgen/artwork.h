#pragma once

#include <QImage>
#include <QSize>

// Every picture of the program, drawn from shapes at the pixel size asked for,
// on a transparent background unless stated otherwise.

QImage appIcon(int size);
QImage eraserPicture(QSize size);   // opaque: the pad behind it is white anyway
QImage closeMark(int size);         // opaque, light square with a red cross
QImage tickMark(int size);
QImage crossMark(int size);
QImage happyFace(int size);
QImage sadFace(int size);
QImage splashBackground(QSize size); // opaque
QImage splashTitle(QSize size);      // opaque

// The faces the artwork is drawn with; empty when all are installed, else a
// line naming each missing face.
QString missingFonts();
