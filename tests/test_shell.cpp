// Start-up, the theme, the guard and the modal seam.

#include "test_support.h"
#include "ui/guard.h"
#include "app/startup.h"
#include "ui/theme.h"
#include "scripted_modals.h"

#include <QApplication>
#include <QDir>
#include <QAbstractButton>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

namespace {

// Sets or unsets an environment variable for one scope.
class EnvVar {
public:
    // Remembers first whether the variable was set and its old value. A null value unsets it.
    // name_ keeps the pointer, not a copy, so the name must outlive the object; string literals
    // do.
    EnvVar(const char* name, const QByteArray* value) : name_(name) {
        had_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    // Puts back the exact earlier state: a variable that was unset ends unset again, not set to an
    // empty value.
    ~EnvVar() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_ = false;
    QByteArray old_;
};

}  // namespace

class TestShell : public QObject {
    Q_OBJECT

private slots:
    // The application's stylesheet must equal the theme file byte for byte, and must contain every
    // listed selector. The palette must be dark: window lightness below 0.2 and text above 0.7.
    // The base font must be 13 px.
    void theme_is_applied_whole() {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        load_theme(*app);
        QFile file(theme_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(app->styleSheet(), QString::fromUtf8(file.readAll()));
        // Every hook without a local style of its own is in the theme.
        for (const char* hook : {"[role=\"card\"]", "[role=\"pill\"]", "[active=\"true\"]",
                                 "[role=\"muted\"]", "[role=\"sectiontitle\"]", "[role=\"h1\"]",
                                 "[role=\"ghost\"]", "[role=\"primary\"]", "[role=\"danger\"]",
                                 "[role=\"panel\"]", "#H2"}) {
            QVERIFY2(app->styleSheet().contains(QString::fromLatin1(hook)), hook);
        }
        QVERIFY(QApplication::palette().color(QPalette::Window).lightnessF() < 0.2);
        QCOMPARE(QApplication::font().pixelSize(), 13);
        QVERIFY(QApplication::palette().color(QPalette::WindowText).lightnessF() > 0.7);
    }

    // The store can't be opened: start-up says so and ends before any window.
    void start_up_fails_cleanly_without_a_store() {
        // HOME is pointed at an ordinary file, so any folder path beneath it runs through a file.
        // run_kalvora must then return 1 with no top-level window visible and exactly one Critical
        // box naming a folder. env is declared before modals, so HOME is restored only after the
        // scripted backend is gone.
        QTemporaryDir tmp;
        const QString not_a_folder = tmp.filePath(QStringLiteral("home"));
        QFile f(not_a_folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QByteArray home = not_a_folder.toLocal8Bit();
        EnvVar env("HOME", &home);
        modal::ScriptedModals modals;
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        QCOMPARE(run_kalvora(*app), 1);
        for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!w->isVisible());
        QCOMPARE(modals.count(modal::Kind::Critical), 1);
        QVERIFY2(modals.last().text.startsWith(QStringLiteral("Kalvora kann nicht starten: Ordner")),
                 qPrintable(modals.last().text));
    }

    // QtTest pairs this with the slot of the same name without the _data suffix. "what" picks the
    // lambda's outcome: 0 returns, 1 throws a std::exception, and 2 throws an int.
    void guard_ends_the_command_and_reports_data() {
        QTest::addColumn<int>("what");  // 0 nothing, 1 std::exception, 2 anything else
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown");
        QTest::newRow("success") << 0 << true << QString();
        QTest::newRow("error") << 1 << false << QStringLiteral("Klassenname fehlt");
        QTest::newRow("unknown") << 2 << false << QStringLiteral("Unbekannter Fehler");
    }

    void guard_ends_the_command_and_reports() {
        QFETCH(int, what);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        modal::ScriptedModals modals;
        bool rest_ran = false;
        // A null parent is allowed. On success the result is true and no box is shown. A
        // std::exception shows its what() in one Critical "Fehler" box, anything else shows
        // "Unbekannter Fehler", and both return false.
        const bool result = run_guarded(nullptr, [&] {
            if (what == 1) throw std::runtime_error("Klassenname fehlt");
            if (what == 2) throw 7;
            rest_ran = true;
        });
        QCOMPARE(result, ok);
        QCOMPARE(rest_ran, ok);
        if (ok) {
            QVERIFY(modals.calls.empty());
        } else {
            QCOMPARE(modals.calls.size(), size_t(1));
            QCOMPARE(modals.last().kind, modal::Kind::Critical);
            QCOMPARE(modals.last().title, QStringLiteral("Fehler"));
            QCOMPARE(modals.last().text, shown);
        }

        // Optional steps swallow their failures without a word.
        const bool silent = run_silently([&] {
            if (what == 1) throw std::runtime_error("x");
            if (what == 2) throw 7;
        });
        QCOMPARE(silent, ok);
        QCOMPARE(modals.calls.size(), size_t(ok ? 0 : 1));
    }

    // The last net around every event: an exception that a handler let
    // through ends only that event and is shown in a "Fehler" box.
    void event_delivery_is_guarded() {
        // Takes an exception_ptr and shows it the way run_guarded does: what() for a
        // std::exception, a fixed text for anything else.
        modal::ScriptedModals modals;
        report_escaped_exception(std::make_exception_ptr(std::runtime_error("Datenbank gesperrt")));
        QCOMPARE(modals.count(modal::Kind::Critical), 1);
        QCOMPARE(modals.last().title, QStringLiteral("Fehler"));
        QCOMPARE(modals.last().text, QStringLiteral("Datenbank gesperrt"));
        report_escaped_exception(std::make_exception_ptr(1));
        QCOMPARE(modals.last().text, QStringLiteral("Unbekannter Fehler"));
    }

    // Answers are used in order: the first two questions get Yes and Cancel. The third finds
    // nothing queued and gets No. The fourth also finds nothing queued but has Yes as its default,
    // so it gets Yes. All four questions, information, warning, critical and the non-modal box are
    // recorded, eight calls in all, and a question with no buttons given offers Yes and No.
    void scripted_message_boxes() {
        modal::ScriptedModals modals;
        modals.answer(QMessageBox::Yes).answer(QMessageBox::Cancel);
        QCOMPARE(modal::question(nullptr, QStringLiteral("Löschen"), QStringLiteral("Wirklich?")),
                 QMessageBox::Yes);
        QCOMPARE(modal::question(nullptr, QStringLiteral("Q"), QStringLiteral("2"),
                                 QMessageBox::Ok | QMessageBox::Cancel),
                 QMessageBox::Cancel);
        // Unscripted: a question answers No, unless it has a default button.
        QCOMPARE(modal::question(nullptr, QStringLiteral("Q"), QStringLiteral("3")), QMessageBox::No);
        QCOMPARE(modal::question(nullptr, QStringLiteral("Q"), QStringLiteral("4"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
                 QMessageBox::Yes);
        QCOMPARE(modal::information(nullptr, QStringLiteral("Hinweis"), QStringLiteral("i")),
                 QMessageBox::Ok);
        modal::warning(nullptr, QStringLiteral("Achtung"), QStringLiteral("w"));
        modal::critical(nullptr, QStringLiteral("Fehler"), QStringLiteral("c"));
        modal::information_nonmodal(nullptr, QStringLiteral("Info"), QStringLiteral("n"));

        QCOMPARE(modals.calls.size(), size_t(8));
        QCOMPARE(modals.calls[0].kind, modal::Kind::Question);
        QCOMPARE(modals.calls[0].title, QStringLiteral("Löschen"));
        QCOMPARE(modals.calls[0].text, QStringLiteral("Wirklich?"));
        QCOMPARE(modals.calls[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(modals.count(modal::Kind::Question), 4);
        QCOMPARE(modals.calls[4].kind, modal::Kind::Information);
        QCOMPARE(modals.calls[5].kind, modal::Kind::Warning);
        QCOMPARE(modals.calls[6].kind, modal::Kind::Critical);
        QCOMPARE(modals.calls[7].kind, modal::Kind::NonModalInformation);
        QCOMPARE(modals.last().text, QStringLiteral("n"));
    }

    // answer_file serves the single-file and directory pickers alike, in queue order: "/one.txt"
    // goes to the file and "/target" to the folder. Once the queue is empty, each picker acts as
    // cancelled and returns an empty list, an empty string or an invalid colour. The cancelled
    // calls are still recorded, hence two OpenFiles and two Color calls.
    void scripted_pickers() {
        modal::ScriptedModals modals;
        modals.answer_files({QStringLiteral("/a.pdf"), QStringLiteral("/b.png")})
            .answer_file(QStringLiteral("/one.txt"))
            .answer_file(QStringLiteral("/target"))
            .answer_color(QColor(QStringLiteral("#214a72")));
        QCOMPARE(modal::open_file_names(nullptr, QStringLiteral("Dateien")),
                 (QStringList{"/a.pdf", "/b.png"}));
        QCOMPARE(modal::open_file_name(nullptr, QStringLiteral("Datei")), QStringLiteral("/one.txt"));
        QCOMPARE(modal::existing_directory(nullptr, QStringLiteral("Ordner")), QStringLiteral("/target"));
        QCOMPARE(modal::color(nullptr, Qt::red, QStringLiteral("Farbe")), QColor("#214a72"));
        // Nothing left: every picker is cancelled.
        QCOMPARE(modal::open_file_names(nullptr, QStringLiteral("x")), QStringList());
        QCOMPARE(modal::save_file_name(nullptr, QStringLiteral("x")), QString());
        QVERIFY(!modal::color(nullptr, Qt::red, QStringLiteral("x")).isValid());
        QCOMPARE(modals.count(modal::Kind::OpenFiles), 2);
        QCOMPARE(modals.calls[1].kind, modal::Kind::OpenFile);
        QCOMPARE(modals.calls[2].title, QStringLiteral("Ordner"));
        QCOMPARE(modals.count(modal::Kind::Color), 2);
    }

    // A scripted backend installs itself for its lifetime only; nested ones stack.
    void scripted_backends_nest() {
        // Each ScriptedModals makes itself the backend when it is built and restores the one
        // before it when it is destroyed. The inner one captures the call alone, and the real
        // backend returns after both.
        modal::Backend* real = &modal::backend();
        {
            modal::ScriptedModals outer;
            QCOMPARE(&modal::backend(), static_cast<modal::Backend*>(&outer));
            {
                modal::ScriptedModals inner;
                modal::information(nullptr, QStringLiteral("t"), QStringLiteral("x"));
                QCOMPARE(inner.calls.size(), size_t(1));
                QVERIFY(outer.calls.empty());
            }
            QCOMPARE(&modal::backend(), static_cast<modal::Backend*>(&outer));
        }
        QCOMPARE(&modal::backend(), real);
    }

    // Runs last: it changes the default locale of this test program.
    void toolkit_texts_in_german() {
        // Slots run in declaration order, so placing this last keeps the locale change away from
        // the other cases. The '&' mnemonic markers are removed before comparing the button texts.
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!use_german_toolkit_texts(*app)) QSKIP("Qt's German translation is not installed");
        QMessageBox box(QMessageBox::Question, QStringLiteral("Löschen"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Ja"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Nein"));
        QCOMPARE(QLocale().monthName(12), QStringLiteral("Dezember"));
    }
};

KALVORA_TEST_MAIN(TestShell)
#include "test_shell.moc"
