#pragma once

#include <QByteArrayView>

namespace Model {

// Whether a sound file ends before its own headers say it does: a file cut
// short, which the decoder decodes as far as it goes without a word. A
// WAV's data chunk longer than the bytes after it (its length from the
// RF64 size chunk where the chunk's own field gives none); an MP3 whose
// last frame is longer than what follows its header, or whose Info (Xing)
// header counts more bytes than the file holds. A length left unknown (a
// WAV written as a stream), a structure that cannot be followed or bytes of
// another kind are not told cut: the decoder decides.
class SoundCut
{
public:
    static bool isCut(QByteArrayView bytes);
    // Whether a decoder that stopped with an error after that much sound
    // stopped only at what follows an MP3's last frame, which is no damage:
    // the tags many taggers append (APEv2, Lyrics3, ID3v1) and zero padding,
    // the frames before them whole and decoded.
    static bool decodedWhole(QByteArrayView bytes, qint64 decodedUs);
};

} // namespace Model
