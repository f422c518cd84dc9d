/*
 * Tests the program's plain bitmap and icon readers against Qt's own image reader. Helpers in the
 * anonymous namespace build bitmap files from a test card: Qt's bottom-up 24-bit output, that
 * output turned top row first, shifted so its pixels start on a 32-bit boundary, or written by
 * hand as 32-bit. Each test slot takes its rows from the matching _data slot. Some cases check
 * that a picture is read as Qt reads it, others that it is painted straight from the file's bytes,
 * and the rest that damaged or unsupported input gives a null image so Qt can read it instead. The
 * last test checks that memory pages given back by releasePicturePages are read in again
 * unchanged.
 */
#include "controls.h"
#include "plainbitmap.h"
#include "residentpages.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QResource>
#include <QtEndian>
#include <QtTest>

namespace {

// A picture with a different colour in every pixel, so that a row or a
// channel out of place shows.
QImage testCard(int width, int height)
{
    // RGB32, so a read converted to the same format can be compared with the card pixel for pixel.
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

void putLittleEndian32(QByteArray &bytes, int at, qint32 value)
{
    // Overwrites four bytes at the given offset, which the caller keeps inside the array.
    qToLittleEndian(value, bytes.data() + at);
}

// The same bitmap with its rows stored top row first, as the program keeps
// its large pictures: the header says so with a negative height.
QByteArray topRowFirst(const QByteArray &bottomUp, QSize size)
{
    // Offset 10 of the bitmap header holds where the pixels start.
    const int pixelsAt = qFromLittleEndian<qint32>(bottomUp.constData() + 10);
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, stored as 16.
    const int bytesPerRow = (size.width() * 3 + 3) / 4 * 4;
    QByteArray bytes = bottomUp;
    // Row r of the result takes row height-1-r of the input, padding included, so the file keeps
    // its length and its size field stays right.
    for (int row = 0; row < size.height(); ++row)
        bytes.replace(pixelsAt + row * bytesPerRow, bytesPerRow,
                      bottomUp.mid(pixelsAt + (size.height() - 1 - row) * bytesPerRow, bytesPerRow));
    // Offset 22 holds the height; a negative height marks rows stored top row first.
    putLittleEndian32(bytes, 22, -size.height());
    return bytes;
}

// The same bitmap with its pixels moved to the next 32-bit boundary of the
// file, as the program stores its large pictures.
QByteArray pixelsFromAWord(const QByteArray &bitmap)
{
    const int pixelsAt = qFromLittleEndian<qint32>(bitmap.constData() + 10);
    // For pixels at byte 54 this gives 56, so two zero bytes are put in before the pixels.
    const int aligned = (pixelsAt + 3) / 4 * 4;
    QByteArray bytes = bitmap.left(pixelsAt) + QByteArray(aligned - pixelsAt, '\0') + bitmap.mid(pixelsAt);
    // The file grew, so both its size at offset 2 and its pixel offset at 10 are rewritten.
    putLittleEndian32(bytes, 2, int(bytes.size()));
    putLittleEndian32(bytes, 10, aligned);
    return bytes;
}

// The picture as a 32-bit bitmap without alpha: blue, green, red and a byte
// left over, which holds leftOver.
QByteArray asBitmap32(const QImage &image, bool topFirst, uchar leftOver = 0xff)
{
    // 54 is the 14-byte file header plus the 40-byte info header; 4-byte pixels need no row
    // padding.
    const int pixelsAt = 54, size = image.width() * image.height() * 4;
    QByteArray bytes(pixelsAt + size, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLittleEndian32(bytes, 2, pixelsAt + size);
    putLittleEndian32(bytes, 10, pixelsAt);
    putLittleEndian32(bytes, 14, 40);
    putLittleEndian32(bytes, 18, image.width());
    putLittleEndian32(bytes, 22, topFirst ? -image.height() : image.height());
    // One plane and 32 bits per pixel; the compression field at offset 30 stays zero, meaning
    // uncompressed.
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(32, bytes.data() + 28);
    putLittleEndian32(bytes, 34, size);
    char *pixel = bytes.data() + pixelsAt;
    for (int row = 0; row < image.height(); ++row) {
        // Bottom-up files store the picture's last row first.
        const int y = topFirst ? row : image.height() - 1 - row;
        for (int x = 0; x < image.width(); ++x, pixel += 4) {
            const QRgb rgb = image.pixel(x, y);
            pixel[0] = char(qBlue(rgb));
            pixel[1] = char(qGreen(rgb));
            pixel[2] = char(qRed(rgb));
            pixel[3] = char(leftOver);
        }
    }
    return bytes;
}

} // namespace

// Each test slot is run once for every row its _data slot adds.
class PlainBitmapTest : public QObject
{
    Q_OBJECT

private slots:
    void sameAsQtsReader_data();
    void sameAsQtsReader();
    void topRowFirstIsPaintedWhereItLies_data();
    void topRowFirstIsPaintedWhereItLies();
    void anythingElseIsLeftToQt_data();
    void anythingElseIsLeftToQt();
    void damagedIconsAreLeftToQt_data();
    void damagedIconsAreLeftToQt();
    void builtInPicturesReadAsQtReadsThem_data();
    void builtInPicturesReadAsQtReadsThem();
    void pagesGivenBackReadTheSame_data();
    void pagesGivenBackReadTheSame();
};

void PlainBitmapTest::sameAsQtsReader_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("topFirst");
    QTest::addColumn<int>("bits");

    for (const bool topFirst : {false, true}) {
        const char *rows = topFirst ? "top row first" : "bottom-up";
        QTest::addRow("one pixel, %s", rows) << QSize(1, 1) << topFirst << 24;
        // Widths 5, 2, 3 and 4 give rows of 15, 6, 9 and 12 bytes, padded to 16, 8, 12 and 12.
        QTest::addRow("rows padded by 1 byte, %s", rows) << QSize(5, 3) << topFirst << 24;
        QTest::addRow("rows padded by 2 bytes, %s", rows) << QSize(2, 4) << topFirst << 24;
        QTest::addRow("rows padded by 3 bytes, %s", rows) << QSize(3, 2) << topFirst << 24;
        QTest::addRow("no padding, %s", rows) << QSize(4, 7) << topFirst << 24;
        QTest::addRow("the splash's size, %s", rows) << QSize(452, 314) << topFirst << 24;
        QTest::addRow("32-bit, one pixel, %s", rows) << QSize(1, 1) << topFirst << 32;
        QTest::addRow("32-bit, the title's size, %s", rows) << QSize(456, 312) << topFirst << 32;
    }
}

void PlainBitmapTest::sameAsQtsReader()
{
    QFETCH(QSize, size);
    QFETCH(bool, topFirst);
    QFETCH(int, bits);
    const QImage card = testCard(size.width(), size.height());
    const QByteArray bytes = bits == 32 ? asBitmap32(card, topFirst)
                             : topFirst ? topRowFirst(asBitmap(card), size)
                                        : asBitmap(card);

    const QImage plain = plainBitmap(bytes);
    // The window's own format, painted as it is.
    if (bits == 32)
        QCOMPARE(plain.format(), QImage::Format_RGB32);
    const QImage read = plain.convertToFormat(QImage::Format_RGB32);

    QCOMPARE(read.size(), size);
    QCOMPARE(read, card);
    // Qt's reader, given the same bytes, must agree as well.
    QCOMPARE(read, QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32));
}

void PlainBitmapTest::topRowFirstIsPaintedWhereItLies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("inPlace");

    const QImage card = testCard(5, 3);
    const QByteArray fromByte54 = topRowFirst(asBitmap(card), card.size());
    // At 5 by 3 the pixels start at byte 54, which is not a multiple of 4; pixelsFromAWord moves
    // them to 56.
    QTest::newRow("24-bit, rows from a word") << pixelsFromAWord(fromByte54) << true;
    QTest::newRow("32-bit, rows from a word") << pixelsFromAWord(asBitmap32(card, true)) << true;
    // Qt reads rows a word at a time: these are copied.
    QTest::newRow("24-bit, rows from byte 54") << fromByte54 << false;
    QTest::newRow("32-bit, rows from byte 54") << asBitmap32(card, true) << false;
}

// Not a copy: the picture is read from the bytes only where it is painted,
// and it keeps them for as long as it lives.
void PlainBitmapTest::topRowFirstIsPaintedWhereItLies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, inPlace);
    const char *pixels = bytes.constData() + qFromLittleEndian<qint32>(bytes.constData() + 10);
    // The row's premise is checked first, so a wrong alignment shows here rather than in the
    // reader.
    QCOMPARE(reinterpret_cast<quintptr>(pixels) % 4 == 0, inPlace);

    const QImage read = plainBitmap(bytes);
    QCOMPARE(read.constBits() == reinterpret_cast<const uchar *>(pixels), inPlace);
    // Whether painted in place or copied, the picture's rows start on a word.
    QCOMPARE(reinterpret_cast<quintptr>(read.constBits()) % 4, quintptr(0));

    // Clearing the test's bytes must not change what the picture reads.
    bytes.clear();
    QCOMPARE(read.convertToFormat(QImage::Format_RGB32), testCard(5, 3));
}

void PlainBitmapTest::anythingElseIsLeftToQt_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray good = asBitmap(testCard(5, 3));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << good.left(54);
    // Three bytes come off the last row's 16, so its pixels are incomplete.
    QTest::newRow("last row cut short") << good.chopped(3);
    QTest::newRow("not a bitmap") << QByteArray("GIF89a").append(good.mid(6));
    QByteArray noRows = good;
    putLittleEndian32(noRows, 22, 0);
    QTest::newRow("no rows") << noRows;
    QByteArray topRowsCutShort = topRowFirst(good, QSize(5, 3));
    // The header claims four rows where three are stored.
    putLittleEndian32(topRowsCutShort, 22, -4);
    QTest::newRow("top row first, one row too many") << topRowsCutShort;
    QByteArray pixelsBeyond = good;
    putLittleEndian32(pixelsBeyond, 10, 0x7fffff00);
    QTest::newRow("pixels said to lie beyond the end") << pixelsBeyond;
    QByteArray huge = good;
    // A width this large cannot match the bytes present.
    putLittleEndian32(huge, 18, 0x7fffffff);
    QTest::newRow("absurd width") << huge;

    QByteArray eightBit;
    QBuffer buffer(&eightBit);
    buffer.open(QIODevice::WriteOnly);
    // An 8-bit bitmap carries a palette, which the plain reader does not take.
    testCard(5, 3).convertToFormat(QImage::Format_Indexed8).save(&buffer, "BMP");
    QTest::newRow("8-bit") << eightBit;
    QByteArray leftOverNotOpaque = asBitmap32(testCard(5, 3), true);
    // The fourth byte of pixel 7, the third pixel of the second row, is set to zero.
    leftOverNotOpaque[54 + 4 * 7 + 3] = '\0';
    QTest::newRow("32-bit, a left-over byte not 255") << leftOverNotOpaque;
}

void PlainBitmapTest::anythingElseIsLeftToQt()
{
    QFETCH(QByteArray, bytes);
    // The plain reader turns down each of these rows with a null image.
    QVERIFY(plainBitmap(bytes).isNull());
}

// Cut short, or an image the plain reader does not take: Qt reads it.
void PlainBitmapTest::damagedIconsAreLeftToQt_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QFile file(QStringLiteral(":/pictures/form1.ico"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    // The undamaged icon is taken, so each row below fails only through its own change.
    QVERIFY(!plainIcon(good).isNull());
    QTest::newRow("empty") << QByteArray();
    // A 6-byte icon header and one 16-byte directory entry make 22 bytes.
    QTest::newRow("directory only") << good.left(22);
    QTest::newRow("mask cut short") << good.chopped(1);
    QByteArray notAnIcon = good;
    // Byte 2 holds the file's type; 2 is a cursor, not an icon.
    notAnIcon[2] = 2; // a cursor file
    QTest::newRow("a cursor") << notAnIcon;
    QByteArray imageBeyond = good;
    // Offset 18 is the first entry's image offset, here far past the end.
    putLittleEndian32(imageBeyond, 18, 0x7fffff00);
    QTest::newRow("image said to lie beyond the end") << imageBeyond;
    QByteArray trueColour = good;
    // The image's info header starts at byte 22; its bit count lies 14 bytes in.
    qToLittleEndian(quint16(24), trueColour.data() + 22 + 14);
    QTest::newRow("24-bit image") << trueColour;
    QByteArray tooManyColours = good;
    // The colours-used field lies 32 bytes into the info header; 257 is more than an 8-bit palette
    // holds.
    putLittleEndian32(tooManyColours, 22 + 32, 257);
    QTest::newRow("more colours than 8 bits hold") << tooManyColours;
}

void PlainBitmapTest::damagedIconsAreLeftToQt()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(plainIcon(bytes).isNull());
}

// The program's own pictures, as readPicture gives them, against Qt's reader:
// the plain ones read without it, the others through it.
void PlainBitmapTest::builtInPicturesReadAsQtReadsThem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("plain");

    QTest::newRow("splash background") << ":/pictures/splash_back.bmp" << true;
    QTest::newRow("splash title, shown size") << ":/pictures/splash_title_shown.bmp" << true;
    QTest::newRow("window icon, 256 colours") << ":/pictures/form1.ico" << true;
    QTest::newRow("window icon, 32-bit with alpha") << ":/pictures/form1@2x.bmp" << true;
    QTest::newRow("16-colour icon") << ":/pictures/right.ico" << true;
    QTest::newRow("icon of two images, the first") << ":/pictures/right_big.ico" << true;
    QTest::newRow("8-bit close button, through Qt") << ":/pictures/close.bmp" << false;
    QTest::newRow("no such picture") << ":/pictures/none.bmp" << false;
}

void PlainBitmapTest::builtInPicturesReadAsQtReadsThem()
{
    QFETCH(QString, path);
    QFETCH(bool, plain);
    // Qt's reader is the reference; for the missing picture it gives a null image.
    const QImage expected = QImage(path);

    // readPlainPicture succeeds only for the plain pictures, while readPicture must match Qt for
    // all of them.
    QCOMPARE(!readPlainPicture(path).isNull(), plain);
    const QImage read = readPicture(path);

    QCOMPARE(read.isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(read.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// The splash's bitmaps are painted where they lie in the program, and their
// pages given back once it has closed; read again, they are the same.
void PlainBitmapTest::pagesGivenBackReadTheSame_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("splash background, 24-bit") << ":/pictures/splash_back.bmp";
    QTest::newRow("splash title, 32-bit") << ":/pictures/splash_title_shown.bmp";
}

void PlainBitmapTest::pagesGivenBackReadTheSame()
{
    QFETCH(QString, path);
    const QResource resource(path);
    // Pixels can be painted where they lie only if the resource is stored uncompressed.
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    const QImage read = readPlainPicture(path);
    // The pixels start at 56, 54 rounded up to a word.
    QCOMPARE(read.constBits(), resource.data() + 56); // the pixels where they lie
    const QImage copy = read.copy(); // reads every page
    const uchar *middlePage = resource.data() + resource.size() / 2;
    // An empty result means residency cannot be told on this system.
    const std::optional<bool> residentBefore = testsupport::pageIsResident(middlePage);
    if (!residentBefore)
        QSKIP("this system's page map cannot be read");
    QVERIFY(*residentBefore);

    releasePicturePages(path);

    // Exactly false is needed: an unknown answer fails the test here.
    QCOMPARE(testsupport::pageIsResident(middlePage), std::optional<bool>(false));
    QCOMPARE(readPlainPicture(path), copy);
    // Reading again brings the middle page back in.
    QVERIFY(testsupport::pageIsResident(middlePage).value_or(false)); // read from the file again
}

// Creates the application, then runs each private slot with its data rows.
QTEST_MAIN(PlainBitmapTest)
#include "tst_plainbitmap.moc"
