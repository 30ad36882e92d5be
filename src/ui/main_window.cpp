#include "main_window.h"

#include "core/store_search.h"
#include "core/week_timetable.h"
#include "ui/after_first_frame.h"
#include "ui/guard.h"
#include "ui/page.h"
#include "pages/backup_page.h"
#include "pages/dashboard_page.h"
#include "pages/day_page.h"
#include "pages/planen_page.h"
#include "pages/sequenzen_page.h"
#include "pages/setup_page.h"
#include "pages/termine_page.h"
#include "pages/timetable_page.h"
#include "modal.h"
#include "widgets/pill_button.h"
#include "widgets/search_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPixmap>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

const std::vector<NavItem> NAV_ITEMS = {
    {QStringLiteral("dashboard"), QStringLiteral("Dashboard")},
    {QStringLiteral("day"), QStringLiteral("Tag")},
    {QStringLiteral("timetable"), QStringLiteral("Stundenplan")},
    {QStringLiteral("plan"), QStringLiteral("Planen")},
    {QStringLiteral("sequences"), QStringLiteral("Sequenzen")},
    {QStringLiteral("termine"), QStringLiteral("Termine")},
    {QStringLiteral("backups"), QStringLiteral("Backups")},
    {QStringLiteral("setup"), QStringLiteral("Setup")},
};

MainWindow::MainWindow(Database& database, QWidget* parent)
    : MainWindow(database, QStringLiteral("setup"), parent) {}

MainWindow::MainWindow(Database& database, const QString& start_page, QWidget* parent)
    : QMainWindow(parent), db(database) {
    active_week_ = current_iso_week();

    setWindowTitle(QStringLiteral("Kalvora – Mirelda"));
    setMinimumSize(1150, 730);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(20, 16, 20, 20);
    root->setSpacing(14);
    setCentralWidget(central);

    top_bar_ = build_top_bar();
    root->addWidget(top_bar_);

    auto* nav = new QWidget(central);
    nav->setObjectName(QStringLiteral("NavBar"));
    nav->setAttribute(Qt::WA_StyledBackground, true);
    auto* nav_layout = new QHBoxLayout(nav);
    nav_layout->setContentsMargins(0, 0, 0, 0);
    nav_layout->setSpacing(6);
    // Fixed at the pills' height: a page that would like more room than the
    // window has (a wrapping toolbar at 1150 pixels) must not squeeze the
    // bar below it and cut the pills off.
    nav->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    root->addWidget(nav);

    stack_ = new QStackedWidget(central);
    root->addWidget(stack_, 1);

    update_week_label();
    connect(prev_week_, &QPushButton::clicked, this, [this] { shift_week(-1); });
    connect(next_week_, &QPushButton::clicked, this, [this] { shift_week(1); });

    for (const NavItem& item : NAV_ITEMS) {
        auto* b = new PillButton(item.title, nav);
        const QString key = item.key;
        connect(b, &QPushButton::clicked, this, [this, key] { set_page(key); });
        nav_layout->addWidget(b);
        buttons_[key] = b;
    }
    nav_layout->addStretch(1);
    // Both bars are fixed in height (their size policy): a page taller than
    // the window cannot squeeze them below their contents. Asking for their
    // size here would style and measure them before the page is in place.

    // Only the page the window opens on is built and filled now; it hears
    // the week and class first, as every page does when it is first shown.
    set_page(is_page_key(start_page) ? start_page : QStringLiteral("setup"));
    install_shortcuts();
    connect_search();
    // One step: a second watch on the same window would not be called.
    after_first_frame(this, [this] {
        run_silently([this] { SearchStore(db).ensure_search_index_built(); });
        // Backup archives not yet read back are checked while the teacher works.
        start_backup_checks(db);
    });
}

void MainWindow::connect_search() {
    connect(search_, &SearchBox::plan_chosen, this, [this](const QDate& date) {
        run_guarded(this, [&] {
            set_active_week(iso_week_of(date));
            set_page(QStringLiteral("day"));
            if (auto* day = dynamic_cast<DayPage*>(page(QStringLiteral("day")))) day->pick_date(date);
        });
    });
    connect(search_, &SearchBox::sequence_chosen, this, [this](qint64 sequence_id, qint64 entry_id) {
        run_guarded(this, [&] {
            set_page(QStringLiteral("sequences"));
            if (auto* p = dynamic_cast<SequenzenPage*>(page(QStringLiteral("sequences")))) {
                p->select_sequence_entry(sequence_id, entry_id > 0 ? std::optional<qint64>(entry_id)
                                                                   : std::nullopt);
            }
        });
    });
    connect(search_, &SearchBox::appointment_chosen, this, [this](qint64 id) {
        run_guarded(this, [&] {
            set_page(QStringLiteral("termine"));
            if (auto* p = dynamic_cast<TerminePage*>(page(QStringLiteral("termine")))) {
                p->select_appointment(id);
            }
        });
    });
}

bool MainWindow::is_page_key(const QString& key) {
    return std::any_of(NAV_ITEMS.begin(), NAV_ITEMS.end(),
                       [&](const NavItem& item) { return item.key == key; });
}

// Built in the stack from its first moment, so the theme styles it once.
// Constructors read nothing: the first fill is a guarded protocol step.
Page* MainWindow::build_page(const QString& key) {
    Page* p = nullptr;
    if (key == QLatin1String("dashboard")) {
        p = new DashboardPage(db, stack_);
    } else if (key == QLatin1String("day")) {
        p = new DayPage(db, stack_);
    } else if (key == QLatin1String("timetable")) {
        p = new TimetablePage(db, stack_);
    } else if (key == QLatin1String("plan")) {
        p = new PlanenPage(db, stack_);
    } else if (key == QLatin1String("sequences")) {
        p = new SequenzenPage(db, stack_);
    } else if (key == QLatin1String("termine")) {
        p = new TerminePage(db, stack_);
    } else if (key == QLatin1String("backups")) {
        p = new BackupPage(db, stack_);
    } else if (key == QLatin1String("setup")) {
        p = new SetupPage(db, stack_);
    } else {
        return nullptr;
    }
    insert_in_stack(key, p);
    connect(p, &Page::page_wanted, this,
            [this](const QString& wanted, const std::function<void(Page&)>& then) {
                set_page(wanted);
                Page* shown = page(wanted);
                if (then && shown) then(*shown);
            });
    connect(p, &Page::week_wanted, this, [this](const IsoWeek& week) { set_active_week(week); });
    // A new page knows neither the week nor the class yet.
    Slot& slot = pages_[key];
    slot.week_pending = p->offers() & Page::ActiveWeek;
    slot.class_pending = p->offers() & Page::ActiveClass;
    return p;
}

// The stack keeps the built pages in navigation order.
void MainWindow::insert_in_stack(const QString& key, Page* p) {
    int index = 0;
    for (const NavItem& item : NAV_ITEMS) {
        if (item.key == key) break;
        if (built_page(item.key)) ++index;
    }
    stack_->insertWidget(index, p);
    pages_[key] = Slot{p, false, false};
}

QWidget* MainWindow::build_top_bar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("TopBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->setMinimumHeight(54);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);

    auto* brand = new QHBoxLayout();
    brand->setContentsMargins(0, 0, 0, 0);
    brand->setSpacing(10);
    auto* logo = new QLabel(bar);
    logo->setObjectName(QStringLiteral("BrandLogo"));
    logo->setFixedSize(34, 34);
    logo->setAlignment(Qt::AlignCenter);
    // Shipped at the two sizes it is shown in: decoding and scaling the
    // large logo at every start cost more than the rest of the top bar.
    const bool sharp = qApp->devicePixelRatio() > 1.0;
    // Read as PNG outright: a reader left to guess the format first loads
    // every image plugin of the system to ask each one.
    QImageReader reader(sharp ? QStringLiteral(":/assets/logo_34@2x.png")
                              : QStringLiteral(":/assets/logo_34.png"),
                        "png");
    reader.setAutoDetectImageFormat(false);
    QPixmap pix = QPixmap::fromImage(reader.read());
    if (!pix.isNull()) {
        pix.setDevicePixelRatio(sharp ? 2.0 : 1.0);
        logo->setPixmap(pix);
    }
    brand->addWidget(logo, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout();
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Kalvora"), bar);
    title->setObjectName(QStringLiteral("BrandTitle"));
    auto* subtitle = new QLabel(QStringLiteral("lokal · ruhig · zuverlässig"), bar);
    subtitle->setObjectName(QStringLiteral("BrandSubtitle"));
    text->addWidget(title);
    text->addWidget(subtitle);
    brand->addLayout(text);
    brand->setAlignment(text, Qt::AlignVCenter);
    layout->addLayout(brand);

    // Beside the name, left of the middle: the week's controls keep the
    // right end of the bar to themselves at every window width.
    layout->addSpacing(28);
    search_ = new SearchBox(db, bar);
    search_->setFixedWidth(280);
    layout->addWidget(search_, 0, Qt::AlignVCenter);
    layout->addStretch(1);

    prev_week_ = new QPushButton(QStringLiteral("← KW"), bar);
    prev_week_->setObjectName(QStringLiteral("KwPrev"));
    kw_label_ = new QLabel(bar);
    kw_label_->setObjectName(QStringLiteral("KwLabel"));
    kw_label_->setAlignment(Qt::AlignCenter);
    kw_label_->setMinimumWidth(120);
    // As tall as the buttons beside it, not as the whole bar.
    kw_label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    next_week_ = new QPushButton(QStringLiteral("KW →"), bar);
    next_week_->setObjectName(QStringLiteral("KwNext"));
    for (QWidget* w : {static_cast<QWidget*>(prev_week_), static_cast<QWidget*>(kw_label_),
                       static_cast<QWidget*>(next_week_)}) {
        w->setProperty("role", "kw");
    }
    prev_week_->setAutoDefault(false);
    next_week_->setAutoDefault(false);
    prev_week_->setCursor(Qt::PointingHandCursor);
    next_week_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(prev_week_);
    layout->addWidget(kw_label_);
    layout->addWidget(next_week_);
    layout->addSpacing(10);
    return bar;
}

void MainWindow::update_week_label() {
    QString text = ::week_label(active_week_);
    // The letter of an A/B week belongs to the week wherever she is; a
    // store that can't say it leaves the plain week, the pages tell why.
    try {
        const QString ab = TimetableCalendar(db).week(active_week_).ab_label();
        if (!ab.isEmpty()) text += QStringLiteral(" · ") + ab;
    } catch (const std::exception&) {
    }
    kw_label_->setText(text);
}

void MainWindow::shift_week(int n) {
    run_guarded(this, [&] {
        set_active_week(shift_iso_week(active_week_, n));
    });
}

// Only the shown page follows at once; a hidden one is told when it is shown
// next (catch_up), so a week step costs one page, not four.
void MainWindow::set_active_week(const IsoWeek& week) {
    active_week_ = week;
    update_week_label();
    for (const char* key : {"dashboard", "timetable", "day", "plan"}) {
        const auto it = pages_.find(QString::fromLatin1(key));
        if (it == pages_.end()) continue;
        Page* p = it->second.page;
        if (!(p->offers() & Page::ActiveWeek)) continue;
        if (is_shown(p)) {
            it->second.week_pending = false;
            p->fill([p, week] { p->set_active_week(week); });
        } else {
            it->second.week_pending = true;
        }
    }
}

void MainWindow::set_active_class(qint64 class_id) {
    active_class_id_ = class_id > 0 ? class_id : 0;
    for (const char* key : {"day", "plan"}) {
        const auto it = pages_.find(QString::fromLatin1(key));
        if (it == pages_.end()) continue;
        Page* p = it->second.page;
        if (!(p->offers() & Page::ActiveClass)) continue;
        if (is_shown(p)) {
            it->second.class_pending = false;
            p->fill([p, id = active_class_id_] { p->set_active_class(id); });
        } else {
            it->second.class_pending = true;
        }
    }
}

void MainWindow::catch_up(Slot& slot) {
    Page* p = slot.page;
    if (slot.week_pending) {
        slot.week_pending = false;
        p->fill([p, week = active_week_] { p->set_active_week(week); });
    }
    if (slot.class_pending) {
        slot.class_pending = false;
        p->fill([p, id = active_class_id_] { p->set_active_class(id); });
    }
}

void MainWindow::set_page(const QString& key) {
    Page* p = page(key);
    if (!p) return;
    // Told what it missed while still hidden: a page that also reloads
    // right after may leave the drawing to its refresh().
    catch_up(pages_.at(key));
    // A week's letter may have been changed on the page left.
    update_week_label();
    stack_->setCurrentWidget(p);
    for (auto& [k, b] : buttons_) b->set_active(k == key);
    if (p->offers() & Page::Refresh) p->fill([p] { p->refresh(); });
}

void MainWindow::replace_page(const QString& key, Page* replacement) {
    if (!replacement || !is_page_key(key)) return;
    Page* old = built_page(key);
    if (old == replacement) return;
    if (!old) {
        insert_in_stack(key, replacement);
        return;
    }
    const int index = stack_->indexOf(old);
    const bool current = stack_->currentWidget() == old;
    stack_->insertWidget(index, replacement);
    if (current) stack_->setCurrentWidget(replacement);
    stack_->removeWidget(old);
    pages_[key] = Slot{replacement, false, false};
    delete old;
}

Page* MainWindow::page(const QString& key) {
    if (Page* p = built_page(key)) return p;
    return build_page(key);
}

Page* MainWindow::built_page(const QString& key) const {
    const auto it = pages_.find(key);
    return it == pages_.end() ? nullptr : it->second.page;
}

bool MainWindow::is_shown(const Page* p) const { return stack_->currentWidget() == p; }

PillButton* MainWindow::button(const QString& key) const {
    const auto it = buttons_.find(key);
    return it == buttons_.end() ? nullptr : it->second;
}

QString MainWindow::current_page_key() const {
    for (const auto& [k, slot] : pages_) {
        if (slot.page == stack_->currentWidget()) return k;
    }
    return {};
}

void MainWindow::write_backup_on_close() {
    // A failure never keeps the window open, but the teacher learns that
    // this close left no backup behind.
    const QString failure = write_auto_backup_with_notice(db, this);
    if (failure.isEmpty()) return;
    const QString text = QStringLiteral(
                             "Die automatische Sicherung konnte beim Schließen nicht geschrieben "
                             "werden. Deine Eingaben sind in Kalvora gespeichert; es fehlt nur diese "
                             "Sicherung. Lege unter „Backups“ eine an, sobald der Grund behoben ist.\n\n") +
                         failure;
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    if (!session_ending_) modal::warning(this, QStringLiteral("Sicherung fehlgeschlagen"), text);
}

void MainWindow::close_at_session_end() {
    session_ending_ = true;
    close();
}

// What a click changed is painted once, in its final geometry. A new text
// resizes its label, the label its card, the card the page: each layout posts
// its request to the next one up only when it has run itself, so these
// requests arrive after the paint the text change asked for. New widgets add
// their own: a button asks for a new layout when its posted polish arrives,
// and a widget that was shown posts the update of its own area. Left to the
// event loop, a step is painted in the old geometry and again in the new (a
// week step on the Dashboard took three paints). The passes are bounded:
// layouts that keep asking, as scroll bars toggling each other can, are left
// to the event loop as before.
bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        for (int pass = 0; pass < 8; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    }
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Unsaved input is settled first; "Abbrechen" keeps the window open.
    for (auto& [key, slot] : pages_) {
        bool may = true;
        if (slot.page) run_guarded(this, [&] { may = slot.page->may_close(); });
        if (!may) {
            event->ignore();
            return;
        }
    }
    run_silently([&] {
        if (close_hook_) {
            close_hook_();
        } else {
            write_backup_on_close();
        }
    });
    // The window closes whatever the backup did.
    event->accept();
    QMainWindow::closeEvent(event);
}

// Window-wide keys. A text field keeps Ctrl+← / Ctrl+→ for moving by words:
// it claims them before the shortcut sees them.
void MainWindow::install_shortcuts() {
    const auto add = [this](QKeySequence keys, auto action) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, action);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { shift_week(-1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { shift_week(1); });
    prev_week_->setToolTip(QStringLiteral("Vorherige Woche (Strg+←)"));
    next_week_->setToolTip(QStringLiteral("Nächste Woche (Strg+→)"));
    for (size_t i = 0; i < NAV_ITEMS.size() && i < 9; ++i) {
        const QString key = NAV_ITEMS[i].key;
        const int digit = static_cast<int>(i) + 1;
        const auto digit_key = static_cast<Qt::Key>(Qt::Key_0 + digit);
        add(QKeySequence(Qt::CTRL | digit_key), [this, key] { set_page(key); });
        button(key)->setToolTip(QStringLiteral("%1 (Strg+%2)").arg(NAV_ITEMS[i].title).arg(digit));
    }
    add(QKeySequence(Qt::Key_F5), [this] { refresh_current_page(); });
    add(QKeySequence(QKeySequence::Find), [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
}

void MainWindow::refresh_current_page() {
    Page* p = built_page(current_page_key());
    if (!p) return;
    if (p->offers() & Page::Refresh) {
        p->fill([p] { p->refresh(); });
    } else if (p->offers() & Page::ActiveWeek) {
        p->fill([p, week = active_week_] { p->set_active_week(week); });
    }
}
