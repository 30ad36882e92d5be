#include "icalendar.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

namespace {

QString message_for(int line, const QString& reason) {
    return line > 0 ? QStringLiteral("Zeile %1: %2").arg(line).arg(reason) : reason;
}

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

QString quoted(const QString& s) {
    // Long values would swamp the message box; the start is enough to find them.
    const QString shown = s.size() > 60 ? s.left(57) + QStringLiteral("…") : s;
    return QStringLiteral("„") + shown + QStringLiteral("“");
}

// Splits one unfolded content line into name, parameters and value.
class LineParser {
public:
    LineParser(QByteArrayView line, int number, bool utf8)
        : l_(line), number_(number), utf8_(utf8) {}

    IcsProperty parse() {
        IcsProperty p;
        p.line = number_;
        p.name = name();
        if (p.name.isEmpty()) fail(QStringLiteral("Das ist keine iCalendar-Zeile."));
        while (i_ < l_.size() && l_[i_] == ';') {
            ++i_;
            IcsParameter param;
            param.name = name();
            if (param.name.isEmpty() || i_ >= l_.size() || l_[i_] != '=') {
                fail(QStringLiteral("Ein Parameter von %1 ist unvollständig.").arg(p.name));
            }
            ++i_;
            while (true) {
                param.values << parameter_value();
                if (i_ < l_.size() && l_[i_] == ',') {
                    ++i_;
                    continue;
                }
                break;
            }
            p.parameters.push_back(std::move(param));
        }
        if (i_ >= l_.size() || l_[i_] != ':') {
            fail(QStringLiteral("Nach %1 fehlt der Doppelpunkt.").arg(quoted(p.name)));
        }
        p.value = decode(l_.sliced(i_ + 1));
        return p;
    }

private:
    [[noreturn]] void fail(const QString& reason) const { throw IcsError(number_, reason); }

    QString name() {
        const qsizetype start = i_;
        while (i_ < l_.size() && is_name_char(l_[i_])) ++i_;
        return QString::fromLatin1(l_.sliced(start, i_ - start)).toUpper();
    }

    QString parameter_value() {
        if (i_ < l_.size() && l_[i_] == '"') {
            const qsizetype start = ++i_;
            while (i_ < l_.size() && l_[i_] != '"') ++i_;
            if (i_ >= l_.size()) fail(QStringLiteral("Ein Anführungszeichen wird nicht geschlossen."));
            const QString v = decode(l_.sliced(start, i_ - start));
            ++i_;
            return v;
        }
        const qsizetype start = i_;
        while (i_ < l_.size() && l_[i_] != ',' && l_[i_] != ';' && l_[i_] != ':') ++i_;
        return decode(l_.sliced(start, i_ - start));
    }

    QString decode(QByteArrayView bytes) const {
        return utf8_ ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }

    QByteArrayView l_;
    int number_;
    bool utf8_;
    qsizetype i_ = 0;
};

// Builds the component tree from content lines, one after another.
class TreeBuilder {
public:
    explicit TreeBuilder(const IcsLimits& limits) : limits_(limits) {}

    void add(IcsProperty p) {
        if (p.name == QLatin1String("BEGIN")) {
            begin(p);
        } else if (p.name == QLatin1String("END")) {
            end(p);
        } else if (stack_.empty()) {
            outside(p.line);
        } else {
            stack_.back().properties.push_back(std::move(p));
        }
    }

    bool started() const { return !stack_.empty() || !done_.empty(); }

    std::vector<IcsComponent> finish(int last_line) {
        if (!stack_.empty()) {
            const IcsComponent& open = stack_.back();
            throw IcsError(open.line,
                           QStringLiteral("BEGIN:%1 wird nie abgeschlossen – END:%1 fehlt, die "
                                          "Datei endet vorher (sie ist wohl unvollständig).")
                               .arg(open.name));
        }
        if (done_.empty()) {
            throw IcsError(last_line > 0 ? 1 : 0,
                           QStringLiteral("Die Datei ist leer oder keine iCalendar-Datei."));
        }
        return std::move(done_);
    }

private:
    void begin(const IcsProperty& p) {
        const QString name = p.value.trimmed().toUpper();
        if (name.isEmpty()) throw IcsError(p.line, QStringLiteral("BEGIN ohne Namen."));
        if (stack_.empty() && name != QLatin1String("VCALENDAR")) outside(p.line);
        if (static_cast<int>(stack_.size()) >= limits_.max_depth) {
            throw IcsError(p.line, QStringLiteral("Die Einträge sind zu tief verschachtelt."));
        }
        IcsComponent c;
        c.name = name;
        c.line = p.line;
        stack_.push_back(std::move(c));
    }

    void end(const IcsProperty& p) {
        const QString name = p.value.trimmed().toUpper();
        if (stack_.empty()) {
            throw IcsError(p.line, QStringLiteral("END:%1 ohne passendes BEGIN.").arg(name));
        }
        if (stack_.back().name != name) {
            throw IcsError(p.line, QStringLiteral("END:%1 passt nicht zu BEGIN:%2 aus Zeile %3.")
                                       .arg(name, stack_.back().name)
                                       .arg(stack_.back().line));
        }
        IcsComponent c = std::move(stack_.back());
        stack_.pop_back();
        if (stack_.empty()) {
            done_.push_back(std::move(c));
        } else {
            stack_.back().components.push_back(std::move(c));
        }
    }

    [[noreturn]] void outside(int line) const {
        if (done_.empty()) {
            throw IcsError(line, QStringLiteral("Die Datei ist keine iCalendar-Datei (sie beginnt "
                                                "nicht mit BEGIN:VCALENDAR)."));
        }
        throw IcsError(line, QStringLiteral("Diese Zeile steht nach dem Ende des Kalenders."));
    }

    const IcsLimits& limits_;
    std::vector<IcsComponent> stack_;
    std::vector<IcsComponent> done_;
};

QTimeZone resolve_zone(const QString& tzid) {
    const QByteArray id = tzid.trimmed().toUtf8();
    if (id.isEmpty() || id.size() > 200) return {};
    if (QTimeZone::isTimeZoneIdAvailable(id)) return QTimeZone(id);
    // Outlook writes Windows names ("W. Europe Standard Time").
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id);
    if (!iana.isEmpty() && QTimeZone::isTimeZoneIdAvailable(iana)) return QTimeZone(iana);
    // Some writers put a path in front ("/mozilla.org/20050126_1/Europe/Berlin").
    const QList<QByteArray> parts = id.split('/');
    for (qsizetype k = 1; k < parts.size(); ++k) {
        const QByteArray tail = parts.mid(k).join('/');
        if (!tail.isEmpty() && QTimeZone::isTimeZoneIdAvailable(tail)) return QTimeZone(tail);
    }
    return {};
}

}  // namespace

IcsError::IcsError(int line, const QString& reason)
    : InputError(message_for(line, reason)), line_(line) {}

QString IcsProperty::parameter(const QString& name) const {
    for (const IcsParameter& p : parameters) {
        if (p.name == name) return p.values.isEmpty() ? QString() : p.values.front();
    }
    return {};
}

bool IcsProperty::has_parameter(const QString& name) const {
    for (const IcsParameter& p : parameters) {
        if (p.name == name) return true;
    }
    return false;
}

const IcsProperty* IcsComponent::property(const QString& name) const {
    for (const IcsProperty& p : properties) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

std::vector<IcsComponent> parse_icalendar(const QByteArray& data, const IcsLimits& limits) {
    if (data.size() > limits.max_file_bytes) {
        throw IcsError(0, QStringLiteral("Die Datei ist zu groß für eine Kalenderdatei (%1 MB).")
                              .arg(data.size() / (1024 * 1024)));
    }
    qsizetype pos = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // iCalendar is UTF-8; a file that is not is read as Latin-1, as older
    // programs wrote it, rather than refused.
    QStringDecoder check(QStringDecoder::Utf8);
    // decode() converts lazily; only the conversion to text runs it.
    const QString whole = check.decode(QByteArrayView(data).sliced(pos));
    const bool utf8 = !check.hasError();

    TreeBuilder tree(limits);
    QByteArray current;
    int current_line = 0;
    int physical = 0;
    const auto flush = [&] {
        if (current_line > 0) {
            if (!tree.started() && current.left(6).toUpper() != "BEGIN:") {
                // Not even the first line fits: some other kind of file.
                throw IcsError(current_line, QStringLiteral("Die Datei ist keine iCalendar-Datei "
                                                            "(sie beginnt nicht mit BEGIN:VCALENDAR)."));
            }
            tree.add(LineParser(current, current_line, utf8).parse());
        }
        current.clear();
        current_line = 0;
    };
    const auto too_long = [&](int line) {
        throw IcsError(line, QStringLiteral("Die Zeile ist länger als %1 KB – das ist keine "
                                            "Kalenderdatei oder sie ist beschädigt.")
                                 .arg(limits.max_line_bytes / 1024));
    };

    while (pos < data.size()) {
        ++physical;
        qsizetype next = data.indexOf('\n', pos);
        if (next < 0) next = data.size();
        QByteArrayView line(data.constData() + pos, next - pos);
        pos = next + 1;
        if (line.endsWith('\r')) line.chop(1);

        if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            // A folded line continues the one before without its first blank.
            if (current_line > 0) {
                if (current.size() + line.size() - 1 > limits.max_line_bytes) too_long(current_line);
                current.append(line.sliced(1));
                continue;
            }
            if (line.trimmed().isEmpty()) continue;
            throw IcsError(physical, QStringLiteral("Fortsetzungszeile ohne Zeile davor."));
        }
        flush();
        if (line.trimmed().isEmpty()) continue;
        if (line.size() > limits.max_line_bytes) too_long(physical);
        current = line.toByteArray();
        current_line = physical;
    }
    flush();
    return tree.finish(physical);
}

QString ics_unescape_text(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        out += (n == QLatin1Char('n') || n == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : n;
    }
    return out;
}

QString ics_escape_text(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case ';': out += QStringLiteral("\\;"); break;
        case ',': out += QStringLiteral("\\,"); break;
        case '\r':
            // CRLF and a lone CR are one line break.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
            out += QStringLiteral("\\n");
            break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += c; break;
        default:
            // Other control characters are not allowed in iCalendar text.
            if (c.unicode() >= 0x20 && c.unicode() != 0x7f) out += c;
        }
    }
    return out;
}

IcsTime parse_ics_time(const IcsProperty& p) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2})?(Z)?)?$)"));
    const QString value = p.value.trimmed();
    const auto m = re.match(value);
    if (!m.hasMatch()) {
        throw IcsError(p.line, QStringLiteral("%1 ist keine gültige Zeitangabe für %2.")
                                   .arg(quoted(value), p.name));
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) {
        throw IcsError(p.line, QStringLiteral("%1 in %2 ist kein Datum, das es gibt.")
                                   .arg(quoted(value), p.name));
    }
    IcsTime t;
    if (m.captured(4).isEmpty()) {
        t.all_day = true;
        t.local = QDateTime(date, QTime(0, 0));
        return t;
    }
    // A leap second (…T235960) is the last second of its minute here.
    const int second = std::min(59, m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), second);
    if (!time.isValid()) {
        throw IcsError(p.line, QStringLiteral("%1 in %2 ist keine gültige Uhrzeit.")
                                   .arg(quoted(value), p.name));
    }
    if (!m.captured(7).isEmpty()) {
        t.local = QDateTime(date, time, Qt::UTC).toLocalTime();
    } else if (const QTimeZone zone = resolve_zone(p.parameter(QStringLiteral("TZID")));
               zone.isValid()) {
        t.local = QDateTime(date, time, zone).toLocalTime();
    } else {
        // Floating, or a zone we do not know: taken as local time.
        t.local = QDateTime(date, time);
    }
    return t;
}

std::optional<qint64> parse_ics_duration(const QString& value) {
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-])?P(?:(\d{1,6})W)?(?:(\d{1,6})D)?(?:T(?:(\d{1,6})H)?(?:(\d{1,6})M)?(?:(\d{1,9})S)?)?$)"));
    const QString v = value.trimmed();
    const auto m = re.match(v);
    if (!m.hasMatch()) return std::nullopt;
    bool any = false;
    qint64 seconds = 0;
    const qint64 unit[] = {0, 0, 7 * 86400, 86400, 3600, 60, 1};
    for (int g = 2; g <= 6; ++g) {
        if (m.captured(g).isEmpty()) continue;
        any = true;
        seconds += m.captured(g).toLongLong() * unit[g];
    }
    // "P" and "PT" name no length at all.
    if (!any || v.endsWith(QLatin1Char('T'))) return std::nullopt;
    return m.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

std::vector<IcsEvent> read_ics_events(const QByteArray& data, const IcsLimits& limits) {
    std::vector<IcsEvent> events;
    for (const IcsComponent& calendar : parse_icalendar(data, limits)) {
        for (const IcsComponent& c : calendar.components) {
            if (c.name != QLatin1String("VEVENT")) continue;
            IcsEvent e;
            e.line = c.line;
            const IcsProperty* start = c.property(QStringLiteral("DTSTART"));
            if (!start) {
                throw IcsError(c.line, QStringLiteral("Dieser Termin hat keinen Beginn (DTSTART fehlt)."));
            }
            e.start = parse_ics_time(*start);
            if (const IcsProperty* end = c.property(QStringLiteral("DTEND"))) {
                e.end = parse_ics_time(*end).local;
            } else if (const IcsProperty* d = c.property(QStringLiteral("DURATION"))) {
                const auto seconds = parse_ics_duration(d->value);
                if (!seconds) {
                    throw IcsError(d->line, QStringLiteral("%1 ist keine gültige Dauer.")
                                                .arg(quoted(d->value.trimmed())));
                }
                e.end = e.start.all_day ? e.start.local.addDays(*seconds / 86400)
                                        : e.start.local.addSecs(*seconds);
            }
            if (const IcsProperty* p = c.property(QStringLiteral("UID"))) e.uid = p->value.trimmed();
            if (const IcsProperty* p = c.property(QStringLiteral("SUMMARY"))) {
                e.summary = ics_unescape_text(p->value);
            }
            if (const IcsProperty* p = c.property(QStringLiteral("DESCRIPTION"))) {
                e.description = ics_unescape_text(p->value);
            }
            e.recurring = c.property(QStringLiteral("RRULE")) || c.property(QStringLiteral("RDATE"));
            e.is_override = c.property(QStringLiteral("RECURRENCE-ID")) != nullptr;
            events.push_back(std::move(e));
        }
    }
    return events;
}

void IcsWriter::begin(const char* component) {
    line(QByteArray("BEGIN:") + component);
}

void IcsWriter::end(const char* component) { line(QByteArray("END:") + component); }

void IcsWriter::raw(const QString& name, const QString& value) {
    line((name + QLatin1Char(':') + value).toUtf8());
}

void IcsWriter::text(const QString& name, const QString& text) { raw(name, ics_escape_text(text)); }

void IcsWriter::line(const QByteArray& content) {
    // 75 octets per line; a continuation line spends one on its leading blank.
    qsizetype pos = 0;
    bool first = true;
    while (true) {
        const qsizetype room = first ? 75 : 74;
        if (!first) data_.append(' ');
        if (content.size() - pos <= room) {
            data_.append(content.constData() + pos, content.size() - pos);
            data_.append("\r\n");
            return;
        }
        qsizetype cut = pos + room;
        // Never between the bytes of one UTF-8 character.
        while (cut > pos + 1 && (static_cast<unsigned char>(content[cut]) & 0xC0) == 0x80) --cut;
        data_.append(content.constData() + pos, cut - pos);
        data_.append("\r\n");
        pos = cut;
        first = false;
    }
}

QString ics_floating_time(const QDateTime& local) {
    return local.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

QString ics_utc_time(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}
