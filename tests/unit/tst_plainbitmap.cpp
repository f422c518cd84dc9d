#include "plainbitmap.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <QtTest>

namespace {

// A picture with a different colour in every pixel, so that a row or a
// channel out of place shows.
QImage testCard(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x * 11 + y * 7) % 256));
    return image;
}

// The picture as Qt writes a bitmap file: uncompressed, 24-bit, bottom-up.
QByteArray asBitmap(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

QImage plain(const QByteArray &bytes)
{
    return plainBitmap({reinterpret_cast<const uchar *>(bytes.constData()), std::size_t(bytes.size())});
}

void putLittleEndian32(QByteArray &bytes, int at, qint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

} // namespace

class PlainBitmapTest : public QObject
{
    Q_OBJECT

private slots:
    void sameAsQtsReader_data();
    void sameAsQtsReader();
    void anythingElseIsLeftToQt_data();
    void anythingElseIsLeftToQt();
    void builtInPicturesReadAsQtReadsThem_data();
    void builtInPicturesReadAsQtReadsThem();
};

void PlainBitmapTest::sameAsQtsReader_data()
{
    QTest::addColumn<QSize>("size");

    QTest::newRow("one pixel") << QSize(1, 1);
    QTest::newRow("rows padded by 1 byte") << QSize(5, 3);
    QTest::newRow("rows padded by 2 bytes") << QSize(2, 4);
    QTest::newRow("rows padded by 3 bytes") << QSize(3, 2);
    QTest::newRow("no padding") << QSize(4, 7);
    QTest::newRow("the splash's size") << QSize(452, 314);
}

void PlainBitmapTest::sameAsQtsReader()
{
    QFETCH(QSize, size);
    const QImage card = testCard(size.width(), size.height());
    const QByteArray bytes = asBitmap(card);

    const QImage read = plain(bytes).convertToFormat(QImage::Format_RGB32);

    QCOMPARE(read.size(), size);
    QCOMPARE(read, card);
    QCOMPARE(read, QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32));
}

void PlainBitmapTest::anythingElseIsLeftToQt_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray good = asBitmap(testCard(5, 3));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << good.left(54);
    QTest::newRow("last row cut short") << good.chopped(3);
    QTest::newRow("not a bitmap") << QByteArray("GIF89a").append(good.mid(6));
    QByteArray topDown = good;
    putLittleEndian32(topDown, 22, -3);
    QTest::newRow("top-down rows") << topDown;
    QByteArray pixelsBeyond = good;
    putLittleEndian32(pixelsBeyond, 10, 0x7fffff00);
    QTest::newRow("pixels said to lie beyond the end") << pixelsBeyond;
    QByteArray huge = good;
    putLittleEndian32(huge, 18, 0x7fffffff);
    QTest::newRow("absurd width") << huge;

    QByteArray eightBit;
    QBuffer buffer(&eightBit);
    buffer.open(QIODevice::WriteOnly);
    testCard(5, 3).convertToFormat(QImage::Format_Indexed8).save(&buffer, "BMP");
    QTest::newRow("8-bit") << eightBit;
}

void PlainBitmapTest::anythingElseIsLeftToQt()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(plain(bytes).isNull());
}

void PlainBitmapTest::builtInPicturesReadAsQtReadsThem_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("splash background") << ":/pictures/splash_back.bmp";
    QTest::newRow("splash title, shown size") << ":/pictures/splash_title_shown.bmp";
    QTest::newRow("8-bit close button, through Qt") << ":/pictures/close.bmp";
    QTest::newRow("no such picture") << ":/pictures/none.bmp";
}

void PlainBitmapTest::builtInPicturesReadAsQtReadsThem()
{
    QFETCH(QString, path);
    const QImage expected = QImage(path);

    const QImage read = readPlainBitmap(path);

    QCOMPARE(read.isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(read.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

QTEST_MAIN(PlainBitmapTest)
#include "tst_plainbitmap.moc"
