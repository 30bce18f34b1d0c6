#pragma once

#include <QImage>
#include <QSize>

namespace Model {

// A blank 8-bit coverage image (Format_Alpha8) whose memory the system gives
// page by page as something is first written to it, zeroed already: a large
// block comes straight from the system (SpareMemory). Cleared up front, a
// 4K frame's worth cost the press that begins a stroke, and the unpacking of
// a drawing at a stroke's landing, most of their time, where the ink covers
// a corner of it.
class BlankCoverage
{
public:
    // Null where there is no memory for it.
    static QImage make(QSize const& size);
};

} // namespace Model
