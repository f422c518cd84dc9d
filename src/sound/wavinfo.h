#pragma once

#include <QtGlobal>

class QIODevice;
class QString;

// What the cue player needs to know about a sound file before handing it to
// the audio layer: whether the layer can play it at all, and for how long.
struct WavInfo
{
    // Integer PCM of 8 or 16 bits, one or two channels, at least one frame.
    bool playable = false;
    // Length of the audio data really present in the file, which may be less
    // than its header claims when the file was cut short.
    qint64 durationMs = 0;
    // The rest is known only for a playable file: its format, where the
    // samples begin and how many bytes of whole frames follow.
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qint64 dataOffset = 0;
    qint64 dataBytes = 0;
};

// Reads only the headers of a RIFF/WAVE file; anything it does not recognise
// as playable PCM gives a default (unplayable, zero-length) WavInfo.
WavInfo readWavInfo(QIODevice &device);
WavInfo readWavInfo(const QString &path);
