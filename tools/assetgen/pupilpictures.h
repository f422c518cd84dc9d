#pragma once

#include <QImage>
#include <QStringList>

// The pictures pupils are known by on a shared computer, by key, drawn at
// size × size on a transparent background.
QStringList pupilPictureKeys();
QImage pupilPicture(const QString &key, int size);
