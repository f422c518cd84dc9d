#include "plainbitmap.h"

#include <QResource>
#include <QtEndian>

#include <optional>
#include <span>

namespace {

struct BitmapLayout
{
    qint64 pixelsAt = 0;
    int width = 0;
    int height = 0; // rows stored from the bottom up
    qint64 bytesPerRow = 0;
};

template <typename T>
T readLittleEndian(std::span<const uchar> bytes, qint64 at)
{
    return qFromLittleEndian<T>(bytes.subspan(at, sizeof(T)).data());
}

// The layout of an uncompressed 24-bit bottom-up bitmap that the bytes hold
// in full; nothing for anything else.
std::optional<BitmapLayout> plainLayout(std::span<const uchar> bytes)
{
    constexpr qint64 headersSize = 14 + 40;
    if (qint64(bytes.size()) < headersSize || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    const auto infoSize = readLittleEndian<quint32>(bytes, 14);
    const auto width = readLittleEndian<qint32>(bytes, 18);
    const auto height = readLittleEndian<qint32>(bytes, 22);
    const auto planes = readLittleEndian<quint16>(bytes, 26);
    const auto bitsPerPixel = readLittleEndian<quint16>(bytes, 28);
    const auto compression = readLittleEndian<quint32>(bytes, 30);
    if (infoSize < 40 || planes != 1 || bitsPerPixel != 24 || compression != 0 || width <= 0
        || width > 16384 || height <= 0 || height > 16384)
        return std::nullopt;
    BitmapLayout layout;
    layout.pixelsAt = readLittleEndian<quint32>(bytes, 10);
    layout.width = width;
    layout.height = height;
    layout.bytesPerRow = (qint64(width) * 3 + 3) / 4 * 4;
    if (layout.pixelsAt < headersSize || layout.pixelsAt + layout.bytesPerRow * height > qint64(bytes.size()))
        return std::nullopt;
    return layout;
}

} // namespace

QImage plainBitmap(std::span<const uchar> bytes)
{
    const auto layout = plainLayout(bytes);
    if (!layout)
        return {};
    // Stored blue-green-red, as the image keeps it: painting converts only what
    // it shows. Bottom-up rows are the image upside down.
    const QImage stored(bytes.data() + layout->pixelsAt, layout->width, layout->height,
                        layout->bytesPerRow, QImage::Format_BGR888);
    return stored.mirrored();
}

QImage readPlainBitmap(const QString &resourcePath)
{
    const QResource resource(resourcePath);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        QImage image = plainBitmap({resource.data(), std::size_t(resource.size())});
        if (!image.isNull())
            return image;
    }
    return QImage(resourcePath);
}
