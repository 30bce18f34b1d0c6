#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace Model {

// A picture as a PNG the program writes itself holds it, in the form the
// generic writer gives it: grey, RGB or RGBA 8-bit samples (a premultiplied
// picture turned back as that writer turns it), and its resolution.
class PngSamples
{
public:
    // Those of a picture of grey, RGB or ARGB 8-bit samples with nothing
    // the generic writer keeps besides (a colour space, text, an offset);
    // none for any other.
    static std::optional<PngSamples> of(QImage const& image);

    // The picture, whose samples are written.
    QImage const& picture() const { return m_picture; }
    // 0 grey, 2 RGB, 6 RGBA.
    int colourType() const { return m_colourType; }
    int samples() const { return m_samples; }
    // The samples of row y, in the order PNG keeps them (red, green, blue,
    // alpha), into a row's room.
    void row(int y, uchar* into) const;
    // The start of the stored form (the marker a scene file keeps a
    // picture behind, then PNG): the signature, the header and the
    // resolution, before the picture's data.
    void appendHead(QByteArray* out) const;

private:
    QImage m_picture;
    int m_colourType = 0;
    int m_samples = 1;
};

} // namespace Model
