#pragma once

// Pictures as a scene's references hold them: a few flat shapes and a
// number, which compress about as well as a scanned or rendered reference.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

namespace BenchPictures {

inline QImage flatShapes(QSize const& size, int seed)
{
    QRandomGenerator random(quint32(seed) * 7919u + 17u);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 40, 230));
    QPainter painter(&image);
    for (int i = 0; i < 24; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsv(random.bounded(360), 120, 80 + random.bounded(160)));
        QRect const r(random.bounded(size.width()), random.bounded(size.height()),
                      60 + random.bounded(500), 60 + random.bounded(300));
        if (i % 2)
            painter.drawEllipse(r);
        else
            painter.drawRect(r);
    }
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("Sans"), 60));
    painter.drawText(80, 160, QString::number(seed));
    return image;
}

// A picture of colours changing across it and from one pixel to the next,
// distinct for each seed: it compresses poorly, as a photograph does.
inline QImage gradient(QSize const& size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 255 / size.width() + seed * 7) & 255,
                           (y * 255 / size.height() + seed * 3) & 255, ((x ^ y ^ seed) >> 2) & 255);
    }
    return image;
}

} // namespace BenchPictures
