// Scales the 1024 px logo into the hicolor icon sizes during the build, so the
// installed icons always match the logo the program shows.
//   make_icons LOGO.png OUT_DIR APP_ID SIZE...
// writes OUT_DIR/<size>x<size>/apps/APP_ID.png for every size.
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s LOGO.png OUT_DIR APP_ID SIZE...\n", argv[0]);
        return 2;
    }
    const QString logo_path = QString::fromLocal8Bit(argv[1]);
    const QString out_dir = QString::fromLocal8Bit(argv[2]);
    const QString app_id = QString::fromLocal8Bit(argv[3]);

    QImage logo(logo_path);
    if (logo.isNull()) {
        std::fprintf(stderr, "make_icons: cannot read %s\n", argv[1]);
        return 1;
    }
    if (logo.width() != logo.height()) {
        std::fprintf(stderr, "make_icons: %s is not square (%dx%d)\n", argv[1], logo.width(),
                     logo.height());
        return 1;
    }
    // Premultiplied alpha keeps the transparent border from bleeding dark
    // fringes into the edge when the smooth scaler averages pixels.
    logo = logo.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size <= 0 || size > logo.width()) {
            std::fprintf(stderr, "make_icons: bad size %s\n", argv[i]);
            return 1;
        }
        const QImage icon = logo.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out_dir).arg(size);
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "make_icons: cannot create %s\n", qPrintable(dir));
            return 1;
        }
        // Written under a temporary name and renamed when complete, so an
        // interrupted build never leaves a truncated icon that looks finished.
        QSaveFile file(QStringLiteral("%1/%2.png").arg(dir, app_id));
        if (!file.open(QIODevice::WriteOnly) || !icon.save(&file, "PNG") || !file.commit()) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
