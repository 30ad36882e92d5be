/*
 * Lets Tab leave a plain-text field while Ctrl+Tab still types a tab. The field's own Tab handling
 * is switched to focus changes, and a filter parented to the field catches Ctrl+Tab.
 */
#include "ui/widgets/text_tab.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPlainTextEdit>

namespace {

class CtrlTabTypesTab : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Ctrl alone counts: Ctrl+Shift+Tab carries another modifier and passes through
        // untouched, as does any key on a read-only field.
        if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::ControlModifier) return false;
        auto* field = qobject_cast<QPlainTextEdit*>(watched);
        if (!field || field->isReadOnly()) return false;
        if (type == QEvent::ShortcutOverride) {
            event->accept();  // no shortcut takes it: the key press follows
            return true;
        }
        field->insertPlainText(QStringLiteral("\t"));
        return true;
    }
};

}  // namespace

void tab_moves_on(QPlainTextEdit* field) {
    if (!field) return;
    field->setTabChangesFocus(true);
    field->installEventFilter(new CtrlTabTypesTab(field));
}
