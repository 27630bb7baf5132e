/*
 * Draws the window's icons and logo with QPainter at run time instead of loading image files. Each
 * icon function builds a 16-pixel transparent pixmap once through the shared Painted helper and
 * keeps it in a function-local static. Logo paints a new pixmap on every call. Because these are
 * QPixmaps, they can only be created after the Qt GUI application exists.
 */
#include "backup/mendo_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace MendoIcons {
namespace {

constexpr int kSize = 16;

template <typename Draw>
QIcon Painted(Draw draw)
{
    QPixmap pixmap(kSize, kSize);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before any drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The painter is still active when the icon is built from the pixmap; the lambdas draw only in
    // the 0–15 range.
    draw(p);
    return QIcon(pixmap);
}

}  // namespace

QIcon Error()
{
    // The icon is drawn on the first call only; later calls return that same icon.
    static const QIcon icon = Painted([](QPainter& p) {
        p.setBrush(QColor(200, 30, 30));
        p.setPen(Qt::NoPen);
        // A 14-pixel red disc with a 1-pixel margin, crossed by two white diagonals from 5 to 11.
        p.drawEllipse(1, 1, 14, 14);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(5, 5, 11, 11);
        p.drawLine(11, 5, 5, 11);
    });
    return icon;
}

QIcon Success()
{
    static const QIcon icon = Painted([](QPainter& p) {
        p.setBrush(QColor(30, 150, 50));
        p.setPen(Qt::NoPen);
        p.drawEllipse(1, 1, 14, 14);
        p.setPen(QPen(Qt::white, 2));
        p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 5)}));
    });
    return icon;
}

QIcon Check()
{
    static const QIcon icon = Painted([](QPainter& p) {
        p.setPen(QPen(QColor(40, 90, 170), 1));
        p.drawRect(2, 2, 11, 11);
        p.setPen(QPen(QColor(40, 90, 170), 2));
        // The tick reaches x = 12, beyond the box's right edge at 13 minus its stroke, so it
        // overlaps the outline.
        p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
    });
    return icon;
}

QIcon Save()
{
    static const QIcon icon = Painted([](QPainter& p) {
        p.setBrush(QColor(60, 60, 140));
        p.setPen(Qt::NoPen);
        p.drawRect(2, 2, 12, 12);
        p.setBrush(Qt::white);
        p.drawRect(5, 3, 6, 4);
        p.drawRect(4, 9, 8, 4);
    });
    return icon;
}

QIcon Upload()
{
    static const QIcon icon = Painted([](QPainter& p) {
        p.setBrush(QColor(30, 120, 160));
        p.setPen(Qt::NoPen);
        // An upward arrow: its tip is at (8,1), its head is 12 pixels wide at y = 8, and its
        // 4-pixel shaft runs down to y = 14.
        p.drawPolygon(QPolygon(
            {QPoint(8, 1), QPoint(14, 8), QPoint(10, 8), QPoint(10, 14), QPoint(6, 14), QPoint(6, 8), QPoint(2, 8)}));
    });
    return icon;
}

QPixmap Logo()
{
    QPixmap pixmap(96, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(20, 70, 140));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(0, 0, 96, 36, 6, 6);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text is centred within the whole 96×36 rounded rectangle.
    p.drawText(pixmap.rect(), Qt::AlignCenter, "Trazo");
    return pixmap;
}

}  // namespace MendoIcons
