/*
 * Walks the chunks of a seekable RIFF/WAVE device, reading only headers, and turns the first "fmt
 * " chunk and the "data" chunk after it into a WavInfo. Every read goes through readExactly, and
 * any failed read, missing format or unsupported format gives a default WavInfo.
 */
#include "wavinfo.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QtEndian>

#include <optional>

namespace {

constexpr qint64 riffHeaderSize = 12;
constexpr qint64 chunkHeaderSize = 8;
constexpr qint64 pcmFormatSize = 16;
constexpr quint16 pcmFormatTag = 1;
// Sound servers refuse faster streams; such a file would only fail later.
constexpr quint32 highestSampleRate = 384000;
// A real cue has three or four chunks; the bound only keeps a hostile file
// from making us walk a long chain of tiny ones.
constexpr int chunksLookedAt = 64;

struct PcmFormat
{
    quint16 tag = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint16 bitsPerSample = 0;
};

// Byte by byte from a checked view, so no read can pass the end of what was read.
quint32 littleEndian(QByteArrayView bytes, qsizetype at, int width)
{
    // Folds from the highest byte down, so the byte at `at` lands lowest: 44 AC 00 00 gives
    // 0xAC44, which is 44100.
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

quint16 littleEndian16(QByteArrayView bytes, qsizetype at) { return quint16(littleEndian(bytes, at, 2)); }
quint32 littleEndian32(QByteArrayView bytes, qsizetype at) { return littleEndian(bytes, at, 4); }

std::optional<QByteArray> readExactly(QIODevice &device, qint64 position, qint64 count)
{
    // Checked before seeking, so a chunk length reaching past the end fails here rather than as a
    // short read.
    if (position + count > device.size() || !device.seek(position))
        return std::nullopt;
    QByteArray bytes = device.read(count);
    if (bytes.size() != count)
        return std::nullopt;
    return bytes;
}

bool isWaveFile(QIODevice &device)
{
    const auto header = readExactly(device, 0, riffHeaderSize);
    return header && header->startsWith("RIFF") && QByteArrayView(*header).sliced(8) == "WAVE";
}

std::optional<PcmFormat> readFormat(QIODevice &device, qint64 position, qint64 size)
{
    if (size < pcmFormatSize)
        return std::nullopt;
    const auto body = readExactly(device, position, pcmFormatSize);
    if (!body)
        return std::nullopt;
    // Offsets 0, 2, 4 and 14 of the fmt body; the byte rate and block align at 8 and 12 are not
    // read.
    return PcmFormat{littleEndian16(*body, 0), littleEndian16(*body, 2), littleEndian32(*body, 4),
                     littleEndian16(*body, 14)};
}

bool isPlayablePcm(const PcmFormat &format)
{
    return format.tag == pcmFormatTag && (format.channels == 1 || format.channels == 2)
            && (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.sampleRate > 0
            && format.sampleRate <= highestSampleRate;
}

WavInfo describe(const PcmFormat &format, qint64 dataOffset, qint64 bytesPresent)
{
    if (!isPlayablePcm(format))
        return {};
    const qint64 bytesPerFrame = qint64(format.channels) * (format.bitsPerSample / 8);
    // Whole frames only: stereo 16-bit has 4 bytes per frame, so 1003 bytes present give 250
    // frames, 1000 data bytes and, at 44100 Hz, 5 ms.
    const qint64 frames = bytesPresent / bytesPerFrame;
    if (frames == 0)
        return {};
    WavInfo info;
    info.playable = true;
    info.durationMs = frames * 1000 / format.sampleRate;
    info.channels = format.channels;
    info.sampleRate = int(format.sampleRate);
    info.bitsPerSample = format.bitsPerSample;
    info.dataOffset = dataOffset;
    info.dataBytes = frames * bytesPerFrame;
    return info;
}

} // namespace

WavInfo readWavInfo(QIODevice &device)
{
    // Refuses sequential devices, since every read seeks.
    if (!device.isOpen() || device.isSequential() || !isWaveFile(device))
        return {};

    const qint64 fileSize = device.size();
    std::optional<PcmFormat> format;
    qint64 position = riffHeaderSize;
    for (int chunk = 0; chunk < chunksLookedAt; ++chunk) {
        const auto header = readExactly(device, position, chunkHeaderSize);
        if (!header)
            return {};
        const QByteArrayView id = QByteArrayView(*header).first(4);
        // Held as qint64, so adding a size near 4 GiB to the position cannot overflow.
        const qint64 size = littleEndian32(*header, 4);
        const qint64 body = position + chunkHeaderSize;
        if (id == "fmt ") {
            format = readFormat(device, body, size);
            if (!format)
                return {};
        } else if (id == "data") {
            // The player needs to know the format before the samples arrive.
            if (!format)
                return {};
            // Clamped to what the file holds, so a cut-short file is described by the samples it
            // really has.
            return describe(*format, body, qMin(size, fileSize - body));
        }
        // A chunk of size 5 is followed by one padding byte, so the next header starts 6 bytes
        // after the body.
        position = body + size + (size & 1);  // chunks are padded to even length
    }
    return {};
}

WavInfo readWavInfo(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readWavInfo(file);
}
