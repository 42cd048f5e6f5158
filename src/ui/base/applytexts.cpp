/*
 * Sets a window's font, caption, action texts, grid column titles and child captions from the
 * language resources by object name, and enables, hides or locks its controls from a rights group
 * string. ApplyTexts handles the window, its actions and its grid headers, then recurses through
 * the child widgets. ApplyRights enables known actions and buttons, shows or hides navigator edit
 * buttons, and locks data controls only when editing is not allowed.
 */
#include "ui/base/applytexts.h"

#include "access/rights.h"
#include "texts/language.h"
#include "ui/base/gridview.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QWidget>

namespace horalog::ui {

namespace {

const char kDataAware[] = "horalogDataAware";
const char kNavigatorEdit[] = "horalogNavigatorEdit";
const char kRightsExempt[] = "horalogRightsExempt";

// Line edits, combo boxes, date, time and spin boxes, check boxes.
bool isDataControl(const QWidget* w)
{
    // QAbstractSpinBox also covers QDateEdit, QTimeEdit and QDateTimeEdit, so date and time
    // controls need no check of their own.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QCheckBox*>(w);
}

// Marked itself or inside a marked container of the window.
bool rightsExempt(const QWidget* w, const QWidget* window)
{
    // The walk stops before the window itself, so a mark on the window has no effect; a widget
    // outside the window climbs to null and counts as not exempt.
    for (const QWidget* p = w; p && p != window; p = p->parentWidget())
        if (p->property(kRightsExempt).toBool())
            return true;
    return false;
}

void applyFont(QWidget* w, const texts::TResourceManger& rm)
{
    // "宋体" is the Windows default; on this platform the system font serves it.
    const QString f = rm.fontName();
    // An empty name or the Windows default keeps the widget's current font family.
    if (!f.isEmpty() && f != QStringLiteral("宋体")) {
        QFont font = w->font();
        font.setFamily(f);
        w->setFont(font);
    }
}

void applyToChildren(QWidget* parent, const texts::TResourceManger& rm)
{
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        const QString name = w->objectName();
        // Unnamed widgets get no lookup and keep their designed text, but their children are still
        // visited below.
        const QString text = name.isEmpty() ? QString() : rm.TextByName(name);
        if (!text.isEmpty()) {
            // Check boxes and radio buttons are buttons; other widget types get no caption here
            // and only take the text when they are tab pages.
            if (auto* label = qobject_cast<QLabel*>(w)) {
                label->setText(text);
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                // A button driven by an action takes its caption from the action.
                if (button->actions().isEmpty())
                    button->setText(text);
            } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
                box->setTitle(text);
            }
            // A tab page's parent is the tab widget's internal stack, so the tab widget is the
            // grandparent; indexOf gives -1 for any other grandchild, which keeps it from renaming
            // a tab.
            if (auto* tabs
                = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
                const int i = tabs->indexOf(w);
                if (i >= 0)
                    tabs->setTabText(i, text);
            }
        }
        applyToChildren(w, rm);
    }
}

} // namespace

QString mainWindowCaption(const QString& text, const QString& version, bool customVersion)
{
    // With customVersion false, text "Main" and version "3.1" give "Main V3.1"; with it true the
    // text stands alone.
    return customVersion ? text : text + QStringLiteral(" V") + version;
}

void ApplyTexts(QWidget* window)
{
    if (!window)
        return;
    const auto rm = texts::resources();
    applyFont(window, *rm);
    const QString caption = rm->TextByName(window->objectName());
    if (!caption.isEmpty())
        window->setWindowTitle(caption);

    for (QAction* a : window->findChildren<QAction*>()) {
        const QString t = a->objectName().isEmpty() ? QString() : rm->TextByName(a->objectName());
        if (!t.isEmpty())
            a->setText(t);
    }
    for (QTableView* grid : window->findChildren<QTableView*>()) {
        QAbstractItemModel* m = grid->model();
        if (!m)
            continue;
        // Only the DisplayRole title changes, so kFieldNameRole still holds the field name and a
        // later call looks up the same names.
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString field = m->headerData(c, Qt::Horizontal, kFieldNameRole).toString();
            const QString t = field.isEmpty() ? QString() : rm->TextByName(field);
            if (!t.isEmpty())
                m->setHeaderData(c, Qt::Horizontal, t, Qt::DisplayRole);
        }
    }
    applyToChildren(window, *rm);
}

void markDataAware(QWidget* w)
{
    w->setProperty(kDataAware, true);
}

void markNavigatorEditButton(QWidget* w)
{
    w->setProperty(kNavigatorEdit, true);
}

void markRightsExempt(QWidget* w)
{
    w->setProperty(kRightsExempt, true);
}

void ApplyRights(QWidget* window, const QString& group)
{
    if (!window)
        return;
    const access::RightsFlags flags{group};
    const bool edit = flags.editAllowed();

    // CancelBtn follows the edit right as a whole; any other name goes through rightForAction, and
    // Right::Window means the name is not a standard one, so known stays false and that control
    // keeps its state.
    auto enabledFor = [&](const QString& name, bool* known) {
        if (name.compare(QLatin1String("CancelBtn"), Qt::CaseInsensitive) == 0) {
            *known = true;
            return edit;
        }
        const access::Right r = access::rightForAction(name);
        *known = r != access::Right::Window;
        return *known && flags.has(r);
    };
    for (QAction* a : window->findChildren<QAction*>()) {
        bool known = false;
        const bool on = enabledFor(a->objectName(), &known);
        if (known)
            a->setEnabled(on);
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        bool known = false;
        const bool on = enabledFor(b->objectName(), &known);
        if (known)
            b->setEnabled(on);
    }
    // Marked widgets are shown exactly when browseOnly() is false, on every call.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->property(kNavigatorEdit).toBool())
            w->setVisible(!flags.browseOnly());
    }
    // With the edit right nothing is locked here, and nothing locked before is unlocked either.
    if (edit)
        return;
    // Without the right to add, modify and delete nothing of the window's
    // data can be changed: every data control goes by its type, not only
    // those a window remembered to mark.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Widgets whose top-level window differs, such as dialogs parented to this window, are
        // skipped.
        if (w->window() != window->window() || rightsExempt(w, window))
            continue;
        // A marked text edit is disabled, not made read-only, since the mark is tested first;
        // unmarked text edits stay selectable and scrollable, and item views only lose editing.
        if (w->property(kDataAware).toBool() || isDataControl(w))
            w->setEnabled(false);
        else if (auto* text = qobject_cast<QTextEdit*>(w))
            text->setReadOnly(true);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            plain->setReadOnly(true);
        else if (auto* view = qobject_cast<QAbstractItemView*>(w))
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

} // namespace horalog::ui
