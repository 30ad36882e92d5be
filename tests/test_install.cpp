// What gets installed next to the program must fit the running program: the
// desktop matches a window to its menu entry and icon only by names, and a
// mismatch shows no error anywhere, just a window without icon or a second
// entry in the task bar.
#include "test_support.h"
#include "app/startup.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTest>

namespace {

// The [Desktop Entry] group as key → value (localised keys keep their [xx]).
QMap<QString, QString> read_desktop_entry(const QString& path) {
    QMap<QString, QString> entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return entry;
    bool in_group = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            in_group = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (in_group && eq > 0) entry.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return entry;
}

// Text of the child elements named `tag` of `parent`, keyed by their xml:lang
// (empty for the untranslated one).
QMap<QString, QString> texts_by_language(const QDomElement& parent, const QString& tag) {
    QMap<QString, QString> texts;
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) {
        texts.insert(e.attribute(QStringLiteral("xml:lang")), e.text().simplified());
    }
    return texts;
}

}  // namespace

class InstallTest : public QObject {
    Q_OBJECT
private slots:
    void desktop_entry_belongs_to_the_window();
    void metainfo_describes_the_installed_program();
    void icons_are_the_logo_at_every_size_data();
    void icons_are_the_logo_at_every_size();
};

void InstallTest::desktop_entry_belongs_to_the_window() {
    const QString path = QStringLiteral(KALVORA_DESKTOP_FILE);
    const auto entry = read_desktop_entry(path);
    QVERIFY2(!entry.isEmpty(), qPrintable(path));

    // Wayland finds the entry by the desktop file name the program announces,
    // X11 by the window class, which Qt takes from the application name.
    QCOMPARE(QFileInfo(path).fileName(), QGuiApplication::desktopFileName() + ".desktop");
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(KALVORA_APP_ID));
    QCOMPARE(entry.value("StartupWMClass"), QCoreApplication::applicationName());
    QCOMPARE(entry.value("Icon"), QStringLiteral(KALVORA_APP_ID));
    QCOMPARE(entry.value("Exec").section(QLatin1Char(' '), 0, 0), QStringLiteral("kalvora"));
    QCOMPARE(entry.value("Categories"), QStringLiteral("Office;Education;Calendar;"));

    // The teacher's menu is German; an English fallback serves other desktops.
    for (const char* key : {"GenericName", "Comment", "Keywords"}) {
        const QString german = entry.value(QStringLiteral("%1[de]").arg(QLatin1String(key)));
        QVERIFY2(!german.isEmpty(), key);
        QVERIFY2(!entry.value(QLatin1String(key)).isEmpty(), key);
        QVERIFY2(german != entry.value(QLatin1String(key)), key);
    }
    QVERIFY(entry.value("Keywords[de]").split(';').contains(QStringLiteral("Stundenplan")));
}

void InstallTest::metainfo_describes_the_installed_program() {
    QFile file(QStringLiteral(KALVORA_METAINFO_FILE));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QDomDocument doc;
    QVERIFY(doc.setContent(&file));
    const QDomElement component = doc.documentElement();

    QCOMPARE(component.firstChildElement("id").text(), QStringLiteral(KALVORA_APP_ID));
    // The software centre starts the program through this entry.
    QCOMPARE(component.firstChildElement("launchable").text(),
             QFileInfo(QStringLiteral(KALVORA_DESKTOP_FILE)).fileName());
    // The newest release entry is the version being built.
    const QDomElement release = component.firstChildElement("releases").firstChildElement("release");
    QCOMPARE(release.attribute("version"), QStringLiteral(KALVORA_VERSION));
    QVERIFY(QDate::fromString(release.attribute("date"), Qt::ISODate).isValid());

    const auto summaries = texts_by_language(component, "summary");
    QVERIFY(!summaries.value("de").isEmpty());
    QVERIFY(!summaries.value("").isEmpty());
    const auto paragraphs = texts_by_language(component.firstChildElement("description"), "p");
    QVERIFY(!paragraphs.value("de").isEmpty());
    QVERIFY(!paragraphs.value("").isEmpty());
}

void InstallTest::icons_are_the_logo_at_every_size_data() {
    QTest::addColumn<int>("size");
    for (const QString& size : QStringLiteral(KALVORA_ICON_SIZES).split(QLatin1Char(','))) {
        QTest::newRow(qPrintable(size)) << size.toInt();
    }
}

void InstallTest::icons_are_the_logo_at_every_size() {
    QFETCH(int, size);
    const QString path = QStringLiteral("%1/%2x%2/apps/%3.png")
                             .arg(QStringLiteral(KALVORA_ICON_DIR))
                             .arg(size)
                             .arg(QStringLiteral(KALVORA_APP_ID));
    const QImage icon(path);
    QVERIFY2(!icon.isNull(), qPrintable(path));
    // The icon theme looks icons up by the folder's size; a wrong pixel size
    // is shown blurred or not at all.
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    // The logo's tile on a transparent ground, not an empty or opaque square.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(size / 2, size * 3 / 4)), 255);
}

int main(int argc, char** argv) {
    PrivateHome home;
    KalvoraApplication app(argc, argv);  // the application object the program itself uses
    InstallTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_install.moc"
