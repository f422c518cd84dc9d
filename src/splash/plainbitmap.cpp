#include "plainbitmap.h"

#include <QResource>
#include <QtEndian>

#include <optional>

namespace {

struct BitmapLayout
{
    qint64 pixelsAt = 0;
    int width = 0;
    int height = 0;
    bool topRowFirst = false; // a negative height in the header
    qint64 bytesPerRow = 0;
};

template <typename T>
T readLittleEndian(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// The layout of an uncompressed 24-bit bitmap that the bytes hold in full;
// nothing for anything else.
std::optional<BitmapLayout> plainLayout(const QByteArray &bytes)
{
    constexpr qint64 headersSize = 14 + 40;
    if (bytes.size() < headersSize || !bytes.startsWith("BM"))
        return std::nullopt;
    const auto infoSize = readLittleEndian<quint32>(bytes, 14);
    const auto width = readLittleEndian<qint32>(bytes, 18);
    const auto height = readLittleEndian<qint32>(bytes, 22);
    const auto planes = readLittleEndian<quint16>(bytes, 26);
    const auto bitsPerPixel = readLittleEndian<quint16>(bytes, 28);
    const auto compression = readLittleEndian<quint32>(bytes, 30);
    if (infoSize < 40 || planes != 1 || bitsPerPixel != 24 || compression != 0 || width <= 0
        || width > 16384 || height == 0 || height < -16384 || height > 16384)
        return std::nullopt;
    BitmapLayout layout;
    layout.pixelsAt = readLittleEndian<quint32>(bytes, 10);
    layout.width = width;
    layout.height = height < 0 ? -height : height;
    layout.topRowFirst = height < 0;
    layout.bytesPerRow = (qint64(width) * 3 + 3) / 4 * 4;
    if (layout.pixelsAt < headersSize || layout.pixelsAt + layout.bytesPerRow * layout.height > bytes.size())
        return std::nullopt;
    return layout;
}

} // namespace

QImage plainBitmap(const QByteArray &bytes)
{
    const auto layout = plainLayout(bytes);
    if (!layout)
        return {};
    // Stored blue-green-red, as the image keeps it: painting converts only
    // what it shows. The image holds its own reference to the bytes.
    auto *kept = new QByteArray(bytes);
    const QImage stored(reinterpret_cast<const uchar *>(kept->constData()) + layout->pixelsAt, layout->width,
                        layout->height, layout->bytesPerRow, QImage::Format_BGR888,
                        [](void *held) { delete static_cast<QByteArray *>(held); }, kept);
    // Bottom-up rows are the image upside down.
    return layout->topRowFirst ? stored : stored.mirrored();
}

QImage readPlainBitmap(const QString &resourcePath)
{
    const QResource resource(resourcePath);
    if (resource.isValid()) {
        // The bytes where they lie in the program, or unpacked when rcc packed them.
        QImage image = plainBitmap(resource.uncompressedData());
        if (!image.isNull())
            return image;
    }
    return QImage(resourcePath);
}
