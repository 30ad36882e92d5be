// Draws the small images the theme uses for arrows and check marks
// (assets/icons/*.png, run once; the PNGs are committed). Drawn at twice
// their shown size so they stay crisp on high-density screens.
//   g++ -std=c++20 -fPIC make_theme_icons.cpp -o make_theme_icons $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen ./make_theme_icons assets/icons
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

void stroke(const QString& file, QSize size, const QColor& color, qreal width,
            std::initializer_list<QPointF> points) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
        if (first) path.moveTo(pt); else path.lineTo(pt);
        first = false;
    }
    p.drawPath(path);
    p.end();
    img.save(file);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const QColor arrow("#a3afc2");
    const QColor arrow_off(163, 175, 194, 90);
    const QColor amber("#ffc42e");
    const QColor ink("#141922");
    // Arrows: shown 12 x 8.
    stroke(out.filePath("chevron_down.png"), {24, 16}, arrow, 3.4, {{5, 5}, {12, 11.5}, {19, 5}});
    stroke(out.filePath("chevron_down_off.png"), {24, 16}, arrow_off, 3.4, {{5, 5}, {12, 11.5}, {19, 5}});
    stroke(out.filePath("chevron_down_on.png"), {24, 16}, amber, 3.4, {{5, 5}, {12, 11.5}, {19, 5}});
    stroke(out.filePath("chevron_up.png"), {24, 16}, arrow, 3.4, {{5, 11}, {12, 4.5}, {19, 11}});
    stroke(out.filePath("chevron_up_off.png"), {24, 16}, arrow_off, 3.4, {{5, 11}, {12, 4.5}, {19, 11}});
    // Check mark on the amber box: shown 16 x 16.
    stroke(out.filePath("check.png"), {32, 32}, ink, 4.2, {{8, 16.5}, {13.5, 22}, {24, 10.5}});
    stroke(out.filePath("check_off.png"), {32, 32}, QColor(20, 25, 34, 150), 4.2,
           {{8, 16.5}, {13.5, 22}, {24, 10.5}});
    // Indeterminate: a bar.
    stroke(out.filePath("partial.png"), {32, 32}, ink, 4.2, {{9, 16}, {23, 16}});
    return 0;
}
