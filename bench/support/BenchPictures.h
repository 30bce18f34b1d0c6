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

} // namespace BenchPictures
