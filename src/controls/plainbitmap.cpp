#include "plainbitmap.h"

#include <QFileInfo>
#include <QList>
#include <QResource>
#include <QSysInfo>
#include <QtEndian>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr qint64 kFileHeaderSize = 14;
constexpr qint64 kInfoHeaderSize = 40;

template <typename T>
T readLittleEndian(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// What a bitmap's information header says; the same header starts each image
// of an icon file.
struct InfoHeader
{
    quint32 size = 0;
    qint32 width = 0;
    qint32 height = 0; // negative: stored top row first
    quint16 bitsPerPixel = 0;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
};

std::optional<InfoHeader> infoHeaderAt(const QByteArray &bytes, qint64 at)
{
    if (at < 0 || bytes.size() - at < kInfoHeaderSize)
        return std::nullopt;
    InfoHeader info;
    info.size = readLittleEndian<quint32>(bytes, at);
    info.width = readLittleEndian<qint32>(bytes, at + 4);
    info.height = readLittleEndian<qint32>(bytes, at + 8);
    const auto planes = readLittleEndian<quint16>(bytes, at + 12);
    info.bitsPerPixel = readLittleEndian<quint16>(bytes, at + 14);
    info.compression = readLittleEndian<quint32>(bytes, at + 16);
    info.coloursUsed = readLittleEndian<quint32>(bytes, at + 32);
    if (info.size < kInfoHeaderSize || planes != 1 || info.width <= 0 || info.width > 16384 || info.height == 0
        || info.height < -16384 || info.height > 16384)
        return std::nullopt;
    return info;
}

// Rows are padded to whole 32-bit words.
qint64 bytesPerRow(int width, int bitsPerPixel)
{
    return (qint64(width) * bitsPerPixel + 31) / 32 * 4;
}

// 32-bit pixels whose masks put blue, green, red and alpha in that order of
// bytes, which is Qt's ARGB32 on a little-endian computer.
bool bytesInArgbOrder(const QByteArray &bytes, const InfoHeader &info)
{
    constexpr quint32 kBitFields = 3;
    constexpr qint64 masksAt = kFileHeaderSize + kInfoHeaderSize;
    constexpr qint64 withAlphaMask = 56; // the header sizes that hold an alpha mask
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian || info.bitsPerPixel != 32
        || info.compression != kBitFields || info.size < withAlphaMask || bytes.size() < masksAt + 16)
        return false;
    return readLittleEndian<quint32>(bytes, masksAt) == 0x00ff0000
           && readLittleEndian<quint32>(bytes, masksAt + 4) == 0x0000ff00
           && readLittleEndian<quint32>(bytes, masksAt + 8) == 0x000000ff
           && readLittleEndian<quint32>(bytes, masksAt + 12) == 0xff000000;
}

struct BitmapLayout
{
    qint64 pixelsAt = 0;
    int width = 0;
    int height = 0;
    bool topRowFirst = false;
    qint64 bytesPerRow = 0;
    QImage::Format format = QImage::Format_Invalid;
};

// The layout of a plain bitmap that the bytes hold in full; nothing for
// anything else.
std::optional<BitmapLayout> plainLayout(const QByteArray &bytes)
{
    if (!bytes.startsWith("BM"))
        return std::nullopt;
    const auto info = infoHeaderAt(bytes, kFileHeaderSize);
    if (!info)
        return std::nullopt;
    BitmapLayout layout;
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (info->bitsPerPixel == 24 && info->compression == 0)
        layout.format = QImage::Format_BGR888; // stored blue-green-red, as the image keeps it
    else if (info->bitsPerPixel == 32 && info->compression == 0 && littleEndian)
        layout.format = QImage::Format_RGB32; // blue, green, red and a byte left over
    else if (bytesInArgbOrder(bytes, *info))
        layout.format = QImage::Format_ARGB32;
    else
        return std::nullopt;
    layout.pixelsAt = readLittleEndian<quint32>(bytes, 10);
    layout.width = info->width;
    layout.height = info->height < 0 ? -info->height : info->height;
    layout.topRowFirst = info->height < 0;
    layout.bytesPerRow = bytesPerRow(info->width, info->bitsPerPixel);
    if (layout.pixelsAt < kFileHeaderSize + info->size
        || layout.pixelsAt + layout.bytesPerRow * layout.height > bytes.size())
        return std::nullopt;
    return layout;
}

// Qt's RGB32 keeps 255 in the byte a 32-bit bitmap without alpha leaves
// over; a bitmap that leaves anything else there is for Qt's reader.
bool leftOverBytesOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

// The rows copied into an image of their own, top row first.
QImage copiedRows(const uchar *pixels, const BitmapLayout &layout)
{
    QImage image(layout.width, layout.height, layout.format);
    if (image.isNull()) // no memory for it
        return image;
    const qint64 rowLength = qint64(layout.width) * image.depth() / 8;
    for (int y = 0; y < layout.height; ++y) {
        const int row = layout.topRowFirst ? y : layout.height - 1 - y;
        std::memcpy(image.scanLine(y), pixels + row * layout.bytesPerRow, size_t(rowLength));
    }
    return image;
}

} // namespace

QImage plainBitmap(const QByteArray &bytes)
{
    const auto layout = plainLayout(bytes);
    if (!layout)
        return {};
    const auto *pixels = reinterpret_cast<const uchar *>(bytes.constData()) + layout->pixelsAt;
    // Qt reads an image's rows a word at a time: only rows that start on a
    // word boundary can be painted where they lie.
    const bool wordAligned = reinterpret_cast<quintptr>(pixels) % sizeof(quint32) == 0;
    QImage image;
    if (layout->topRowFirst && wordAligned) {
        // Painting converts only what it shows. The image holds its own
        // reference to the bytes.
        auto *kept = new QByteArray(bytes);
        image = QImage(pixels, layout->width, layout->height, layout->bytesPerRow, layout->format,
                       [](void *held) { delete static_cast<QByteArray *>(held); }, kept);
    } else {
        image = copiedRows(pixels, *layout);
    }
    if (layout->format == QImage::Format_RGB32 && !leftOverBytesOpaque(image))
        return {};
    return image;
}

QImage plainIcon(const QByteArray &bytes)
{
    // A directory of images, then each image as a bitmap without its file
    // header: twice its height, the colour rows and then the mask's, bottom-up.
    constexpr qint64 directorySize = 6, entrySize = 16;
    if (bytes.size() < directorySize + entrySize || readLittleEndian<quint16>(bytes, 0) != 0
        || readLittleEndian<quint16>(bytes, 2) != 1 || readLittleEndian<quint16>(bytes, 4) == 0)
        return {};
    const qint64 imageAt = readLittleEndian<quint32>(bytes, directorySize + 12);
    const auto info = infoHeaderAt(bytes, imageAt);
    if (!info || info->compression != 0 || info->height < 0 || info->height % 2 != 0
        || (info->bitsPerPixel != 4 && info->bitsPerPixel != 8))
        return {};
    const int width = info->width;
    const int height = info->height / 2;
    const int bits = info->bitsPerPixel;
    const qint64 colours = info->coloursUsed == 0 ? qint64(1) << bits : qint64(info->coloursUsed);
    const qint64 colourRowBytes = bytesPerRow(width, bits);
    const qint64 maskRowBytes = bytesPerRow(width, 1);
    const qint64 paletteAt = imageAt + info->size;
    const qint64 colourRowsAt = paletteAt + 4 * colours;
    const qint64 maskRowsAt = colourRowsAt + colourRowBytes * height;
    if (colours > (qint64(1) << bits) || maskRowsAt + maskRowBytes * height > bytes.size())
        return {};

    QList<QRgb> palette;
    for (qint64 i = 0; i < colours; ++i) {
        const auto *entry = reinterpret_cast<const uchar *>(bytes.constData() + paletteAt + 4 * i);
        palette << qRgb(entry[2], entry[1], entry[0]);
    }
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const qint64 storedRow = height - 1 - y;
        const auto *colourRow = reinterpret_cast<const uchar *>(bytes.constData() + colourRowsAt
                                                                + storedRow * colourRowBytes);
        const auto *maskRow = reinterpret_cast<const uchar *>(bytes.constData() + maskRowsAt + storedRow * maskRowBytes);
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int index = bits == 8 ? colourRow[x] : (colourRow[x / 2] >> (x % 2 ? 0 : 4)) & 0x0f;
            if (index >= palette.size())
                return {};
            const bool leftOut = maskRow[x / 8] & (0x80 >> (x % 8));
            line[x] = leftOut ? qRgba(0, 0, 0, 0) : palette[index];
        }
    }
    return image;
}

QImage readPlainPicture(const QString &resourcePath)
{
    const bool bitmap = resourcePath.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
    const bool icon = resourcePath.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive);
    if (!bitmap && !icon)
        return {};
    const QResource resource(resourcePath);
    if (!resource.isValid())
        return {};
    // The bytes where they lie in the program, or unpacked when rcc packed them.
    const QByteArray bytes = resource.uncompressedData();
    QImage image = bitmap ? plainBitmap(bytes) : plainIcon(bytes);
    // Qt's reader takes "name@2x.ext" for a picture of twice the density.
    static const bool twiceAsDenseByName = qEnvironmentVariableIsEmpty("QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING");
    if (twiceAsDenseByName && QFileInfo(resourcePath).baseName().endsWith(QLatin1String("@2x")))
        image.setDevicePixelRatio(2.0);
    return image;
}

void releasePicturePages(const QString &resourcePath)
{
#ifdef Q_OS_LINUX
    const QResource resource(resourcePath);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return;
    // A resource file registered at run time may have been read into memory
    // of the program's own, which giving back would wipe.
    Dl_info loadedObject;
    if (dladdr(resource.data(), &loadedObject) == 0)
        return;
    const auto pageSize = quintptr(sysconf(_SC_PAGESIZE));
    const auto bytesStart = reinterpret_cast<quintptr>(resource.data());
    const quintptr firstWholePage = (bytesStart + pageSize - 1) / pageSize * pageSize;
    const quintptr endOfWholePages = (bytesStart + quintptr(resource.size())) / pageSize * pageSize;
    // The bytes lie in the program's file, mapped privately and never
    // written: pages given back are read from the file again if touched.
    if (endOfWholePages > firstWholePage)
        madvise(reinterpret_cast<void *>(firstWholePage), endOfWholePages - firstWholePage, MADV_DONTNEED);
#else
    Q_UNUSED(resourcePath);
#endif
}
