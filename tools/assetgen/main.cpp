// assetgen render DIR       draws every picture as a PNG master into DIR
// assetgen check FILE SIZES  loads FILE with Qt and compares the sizes of its
//                            images with SIZES, e.g. 32x32 or 32x32,16x16

#include "artwork.h"
#include "pupilpictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QTextStream>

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

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == "render")
        return render(arguments[2]);
    if (arguments.size() == 4 && arguments[1] == "check")
        return check(arguments[2], arguments[3]);
    err() << "usage: assetgen render DIR | assetgen check FILE WxH[,WxH...]\n";
    return 2;
}
