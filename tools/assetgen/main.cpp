// assetgen render DIR       draws every picture as a PNG master into DIR
// assetgen check FILE SIZES  loads FILE with Qt and compares the sizes of its
//                            images with SIZES, e.g. 32x32 or 32x32,16x16
// assetgen topdown FILE      turns an uncompressed 24-bit bitmap's rows top
//                            down, in place (a negative height in the header),
//                            its pixels from a 32-bit boundary
// assetgen screen FILE       the same, and widens each pixel to 32 bits with
//                            255 in the fourth byte: a window's own format

#include "artwork.h"
#include "pupilpictures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>
#include <functional>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

struct Master
{
    QString name;
    std::function<QImage()> draw;
};

QList<Master> masters()
{
    QList<Master> list;
    for (int size : {16, 32, 48, 64, 128, 256})
        list << Master{QStringLiteral("form1-%1").arg(size), [size] { return appIcon(size); }};
    list << Master{"wipe", [] { return eraserPicture(QSize(213, 236)); }}
         << Master{"wipe@2x", [] { return eraserPicture(QSize(426, 472)); }}
         << Master{"close", [] { return closeMark(16); }}
         << Master{"close@2x", [] { return closeMark(32); }}
         << Master{"right", [] { return tickMark(32); }}
         << Master{"right@2x", [] { return tickMark(64); }}
         << Master{"wrong", [] { return crossMark(32); }}
         << Master{"wrong@2x", [] { return crossMark(64); }}
         << Master{"right_big", [] { return happyFace(32); }}
         << Master{"right_big-16", [] { return happyFace(16); }}
         << Master{"right_big@2x", [] { return happyFace(64); }}
         << Master{"wrong_big", [] { return sadFace(32); }}
         << Master{"wrong_big@2x", [] { return sadFace(64); }}
         << Master{"splash_back", [] { return splashBackground(QSize(571, 408)); }}
         << Master{"splash_title", [] { return splashTitle(QSize(1771, 1091)); }};
    for (const QString &key : pupilPictureKeys())
        list << Master{"pupil-" + key, [key] { return pupilPicture(key, 96); }};
    return list;
}

int render(const QString &directory)
{
    const QString missing = missingFonts();
    if (!missing.isEmpty()) {
        err() << missing
              << "install fonts-noto-core and fonts-liberation2 (Debian packages)\n";
        return 1;
    }
    if (!QDir().mkpath(directory)) {
        err() << "cannot create " << directory << "\n";
        return 1;
    }
    for (const Master &master : masters()) {
        const QString file = QDir(directory).filePath(master.name + ".png");
        if (!master.draw().save(file, "PNG")) {
            err() << "cannot write " << file << "\n";
            return 1;
        }
    }
    return 0;
}

QStringList loadedSizes(QImageReader &reader, QString *problem)
{
    QStringList sizes;
    const int count = qMax(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) {
            *problem = QStringLiteral("cannot reach image %1").arg(i);
            break;
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            *problem = reader.errorString();
            break;
        }
        sizes << QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
    }
    return sizes;
}

int check(const QString &file, const QString &expected)
{
    QImageReader reader(file);
    QString problem;
    const QString sizes = loadedSizes(reader, &problem).join(',');
    out() << file << ": Qt reads " << reader.format() << ", " << (sizes.isEmpty() ? "-" : sizes)
          << "\n";
    out().flush();
    if (!problem.isEmpty()) {
        err() << file << ": " << problem << "\n";
        return 1;
    }
    if (sizes != expected) {
        err() << file << ": expected " << expected << "\n";
        return 1;
    }
    return 0;
}

// The program paints its large bitmaps straight from where they are stored,
// so they are stored in the order they are painted: top row first, and from a
// 32-bit boundary, as Qt reads rows a word at a time (ImageMagick writes
// bottom-up, from byte 54). Only the rows that show are then ever read. A
// bitmap painted whole is also stored in the window's pixel format (blue,
// green, red, 255), which Qt copies to the window as it is instead of
// converting every pixel first on a pool of threads it starts for that.
enum class Pixels { AsStored, WindowFormat };

int turnTopDown(const QString &path, Pixels pixels)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err() << "cannot read " << path << "\n";
        return 1;
    }
    QByteArray bytes = file.readAll();
    file.close();
    auto field = [&bytes](int at) { return qFromLittleEndian<qint32>(bytes.constData() + at); };
    auto field16 = [&bytes](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    if (bytes.size() < 54 || !bytes.startsWith("BM") || field16(28) != 24 || field(30) != 0 || field(22) <= 0) {
        err() << path << ": not an uncompressed 24-bit bottom-up bitmap\n";
        return 1;
    }
    const qint64 pixelsAt = field(10), width = field(18), height = field(22);
    const qint64 bytesPerRow = (width * 3 + 3) / 4 * 4;
    if (pixelsAt + bytesPerRow * height > bytes.size()) {
        err() << path << ": rows cut short\n";
        return 1;
    }
    const bool wide = pixels == Pixels::WindowFormat;
    const qint64 bytesPerRowOut = wide ? width * 4 : bytesPerRow;
    const qint64 pixelsAtOut = (pixelsAt + 3) / 4 * 4;
    QByteArray flipped = bytes.left(pixelsAt);
    flipped.resize(pixelsAtOut + bytesPerRowOut * height, '\0');
    for (qint64 row = 0; row < height; ++row) {
        const char *from = bytes.constData() + pixelsAt + (height - 1 - row) * bytesPerRow;
        char *to = flipped.data() + pixelsAtOut + row * bytesPerRowOut;
        if (!wide) {
            std::copy_n(from, bytesPerRow, to);
            continue;
        }
        for (qint64 x = 0; x < width; ++x, from += 3, to += 4) {
            std::copy_n(from, 3, to);
            to[3] = char(0xff);
        }
    }
    qToLittleEndian<qint32>(qint32(flipped.size()), flipped.data() + 2); // the file's size
    qToLittleEndian<qint32>(qint32(pixelsAtOut), flipped.data() + 10);   // where the pixels start
    qToLittleEndian<qint32>(qint32(-height), flipped.data() + 22);
    if (wide) {
        qToLittleEndian<quint16>(32, flipped.data() + 28);                   // bits per pixel
        qToLittleEndian<qint32>(qint32(bytesPerRowOut * height), flipped.data() + 34); // the pixels' size
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(flipped) != flipped.size()) {
        err() << "cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == "render")
        return render(arguments[2]);
    if (arguments.size() == 4 && arguments[1] == "check")
        return check(arguments[2], arguments[3]);
    if (arguments.size() == 3 && arguments[1] == "topdown")
        return turnTopDown(arguments[2], Pixels::AsStored);
    if (arguments.size() == 3 && arguments[1] == "screen")
        return turnTopDown(arguments[2], Pixels::WindowFormat);
    err() << "usage: assetgen render DIR | assetgen check FILE WxH[,WxH...] | assetgen topdown FILE"
             " | assetgen screen FILE\n";
    return 2;
}
