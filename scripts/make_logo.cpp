// Draws assets/logo.png (run once; the PNG is committed).
//   g++ -std=c++20 -fPIC make_logo.cpp -o make_logo $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen ./make_logo assets/logo.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QFont>
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int S = 1024;
    QImage img(S, S, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Tile: the motif keeps clear of the outer 12 %, which the small label's padding covers.
    const QRectF tile(120, 150, 784, 754);
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0, QColor("#2b3d5c"));
    g.setColorAt(1, QColor("#141c2a"));
    QPainterPath tp; tp.addRoundedRect(tile, 190, 190);
    p.fillPath(tp, g);
    p.setPen(QPen(QColor(255, 255, 255, 46), 10));
    p.drawPath(tp);
    // Calendar head: a lighter strip across the top of the tile, two binder rings.
    p.save();
    p.setClipPath(tp);
    p.fillRect(QRectF(tile.left(), tile.top(), tile.width(), 200), QColor("#3a5f93"));
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(215, 222, 234));
    p.drawRoundedRect(QRectF(352, 70, 64, 170), 32, 32);
    p.drawRoundedRect(QRectF(608, 70, 64, 170), 32, 32);
    // Amber check: a planned lesson.
    QPainterPath check;
    check.moveTo(330, 610);
    check.lineTo(455, 730);
    check.lineTo(700, 480);
    QPen pen(QColor("#ffc42e"), 96, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
    p.end();
    img.save(argc > 1 ? argv[1] : "logo.png");
}
