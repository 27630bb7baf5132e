/*
 * Draws the icon at 16, 32 and 48 pixels, each on a transparent pixmap: a rounded square with a
 * white dot and two white quarter-circle arcs.
 */
#include "newsreader/program_icon.h"

#include <QPainter>
#include <QPixmap>

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xF2, 0x8C, 0x28));
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        const double unit = size / 16.0;
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(4.5 * unit, 11.5 * unit), 1.6 * unit, 1.6 * unit);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 1.8 * unit, Qt::SolidLine, Qt::FlatCap));
        // Shapes sit on a 16-unit grid, so at 48 pixels a unit is 3; both arcs share the centre
        // (3, 13) in units and run from 0 to 90 degrees, which Qt counts in sixteenths.
        for (double radius : {5.5, 9.0})
            painter.drawArc(QRectF((3 - radius) * unit, (13 - radius) * unit, 2 * radius * unit, 2 * radius * unit), 0,
                            90 * 16);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
