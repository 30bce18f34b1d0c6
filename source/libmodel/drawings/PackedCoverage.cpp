/*
 * Edits the run-length coverage one band of rows at a time. editRows unpacks the full-width rows
 * of an area, hands them to an edit, and packs them into a copy of the runs that replaces m_runs
 * only on success. blend, draw and putBackPixels are such edits; putBack restores the raw row
 * bytes that blend saved.
 */
#include "drawings/PackedCoverage.h"

#include "strokes/Blending.h"
#include "strokes/Stroke.h"

#include <QTransform>

#include <cstring>
#include <utility>

namespace Model {

void PackedCoverage::hold(RleImage runs)
{
    m_runs = std::move(runs);
    m_held = true;
}

void PackedCoverage::drop()
{
    m_runs = RleImage();
    m_held = false;
}

bool PackedCoverage::editRows(QRect const& area,
                              std::function<void(QImage& band, QRect const& inBand)> const& edit,
                              QByteArray* before)
{
    // For area (10,100,20,5) on a 1920-wide drawing, the band is 1920x5 starting at row 100, and
    // the edit gets (10,0,20,5).
    QRect const rows(0, area.top(), m_runs.size().width(), area.height());
    QImage band = m_runs.toQImage(rows);
    if (band.isNull())
        return false;
    edit(band, area.translated(0, -area.top()));
    // Replacing rows in a copy leaves m_runs untouched when replaceRows fails.
    RleImage changed = m_runs;
    if (!changed.replaceRows(area.top(), band, before))
        return false;
    m_runs = std::move(changed);
    return true;
}

bool PackedCoverage::blend(QImage const& coverage, QRect const& area, bool pen, QByteArray* before)
{
    return editRows(
        area,
        [&](QImage& band, QRect const& inBand) {
            // The rows of coverage, viewed at the band's width and sharing its memory.
            QImage const rows(coverage.constScanLine(area.top()), band.width(), area.height(),
                              coverage.bytesPerLine(), coverage.format());
            Blending::blendImages(band, rows, inBand, pen);
        },
        before);
}

bool PackedCoverage::draw(Stroke const& stroke, QRect const& area, bool anew)
{
    return editRows(
        area,
        [&](QImage& band, QRect const& inBand) {
            if (anew)
                Blending::fillImage(band, inBand, 0);
            stroke.draw(band, inBand, QTransform::fromTranslate(0, -area.top()), QPoint(0, area.top()), 1.0);
        },
        nullptr);
}

bool PackedCoverage::putBack(int top, int count, QByteArray const& before)
{
    return m_held && m_runs.putBackRows(top, count, before);
}

bool PackedCoverage::putBackPixels(QRect const& area, QImage const& before)
{
    return editRows(
        area,
        [&](QImage& band, QRect const&) {
            for (int y = 0; y < area.height(); ++y)
                std::memcpy(band.scanLine(y) + area.left(), before.constScanLine(y), size_t(area.width()));
        },
        nullptr);
}

} // namespace Model
