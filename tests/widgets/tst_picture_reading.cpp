// The board's pictures are read by their own formats, and only when first
// needed. Qt's reader would otherwise load every image-format plugin, and
// keep it loaded, to ask whether it reads the format; icons and bitmaps
// stored plainly need no plugin at all.

#include "controls.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The image-format plugins loaded into this process, by file name.
QStringList loadedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(/proc/self/maps unreadable)")};
    QStringList names;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (!line.contains("/imageformats/"))
            continue;
        const QString name = QFileInfo(QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1))).fileName();
        if (!names.contains(name))
            names << name;
    }
    names.sort();
    return names;
}

QImage filled(Qt::GlobalColor colour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class PictureReadingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsByItsOwnFormat_data();
    void readsByItsOwnFormat();
    void controlReadsItsPictureWhenFirstAsked();
};

void PictureReadingTest::initTestCase()
{
    if (!loadedImagePlugins().isEmpty())
        QSKIP("image-format plugins were loaded before the first picture");
}

// Each row reads one more picture; the plugins loaded so far accumulate.
void PictureReadingTest::readsByItsOwnFormat_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("pluginsSoFar");

    QTest::newRow("PNG, built into Qt") << ":/pictures/close@2x.png" << QSize(32, 32) << QStringList();
    QTest::newRow("BMP, built into Qt") << ":/pictures/close.bmp" << QSize(16, 16) << QStringList();
    QTest::newRow("ICO, read plainly") << ":/pictures/right.ico" << QSize(32, 32) << QStringList();
    QTest::newRow("GIF, its plugin alone") << ":/pictures/wipe.gif" << QSize(213, 236)
                                           << QStringList{"libqgif.so"};
}

void PictureReadingTest::readsByItsOwnFormat()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(QStringList, pluginsSoFar);

    QCOMPARE(readPicture(path).size(), size);
    QCOMPARE(loadedImagePlugins(), pluginsSoFar);
}

// The file changes after it is given and before anything asks for the
// picture: what shows is what the file holds then.
void PictureReadingTest::controlReadsItsPictureWhenFirstAsked()
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    QVERIFY(filled(Qt::red).save(path, "PNG"));
    ImageControl image;
    image.setPictureFile(path);
    QVERIFY(filled(Qt::blue).save(path, "PNG"));

    QCOMPARE(image.picture().pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(QFile::remove(path));
    QCOMPARE(image.picture().pixelColor(0, 0), QColor(Qt::blue)); // read once
}

QTEST_MAIN(PictureReadingTest)
#include "tst_picture_reading.moc"
