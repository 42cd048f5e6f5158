/*
 * Helpers shared by list windows: the text shown for a failed database read, a half-open date
 * range added to a query condition, a navigator bar of tool buttons over a grid, and the titles of
 * an employee tree list. The navigator builds one action and one tool button for each kNavButtons
 * entry, both keyed by its name. The four moving actions act on m_grid, and Post and Cancel are
 * enabled only while the record editor is editing. setNavigatorPictures can run after construction
 * to load pictures from the application's BMP folder and show captions under them.
 */
#include "ui/base/listroutines.h"

#include "data/dberror.h"
#include "texts/language.h"
#include "ui/base/buttonframes.h"
#include "ui/base/icons.h"
#include "ui/base/messages.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

namespace horalog::ui {

namespace {

// Only called with valid dates, whose month and day are always positive, so the unsigned casts
// keep their values.
data::Date toDataDate(const QDate& d)
{
    return data::Date::fromYmd(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

struct NavButton {
    const char* name;
    const char* icon;
    // The four moving entries have an empty caption key and picture: their tooltip is the name
    // itself, and setNavigatorPictures skips them.
    const char* captionKey; // empty: picture only
    const char* picture; // file in BMP/
};

const NavButton kNavButtons[] = {
    {"First", "First", "", ""},
    {"Prior", "Prior", "", ""},
    {"Next", "Next", "", ""},
    {"Last", "Last", "", ""},
    {"NavInsert", "AddBtn", "Add", "add.bmp"},
    {"NavDelete", "DelBtn", "Del", "Del.bmp"},
    {"NavEdit", "UpdateBtn", "Modify", "Edit.bmp"},
    {"NavPost", "SaveBtn", "Save", "Post.bmp"},
    {"NavCancel", "CancelBtn", "Cancel", "Cancel.bmp"},
};

// Looks for `file` in `folder` ignoring letter case. The first match that loads wins; if none
// loads, the built-in frame icon named `builtIn` is used.
QIcon pictureOr(const QString& folder, const QString& file, const QString& builtIn)
{
    QDir dir(folder);
    if (dir.exists()) {
        // The file as named, or with another letter case.
        for (const QString& entry : dir.entryList(QDir::Files))
            if (entry.compare(file, Qt::CaseInsensitive) == 0) {
                const QIcon icon(dir.filePath(entry));
                // An icon counts only when it reports at least one size; otherwise the same file
                // is tried as a pixmap, then the search goes on through the other entries.
                if (!icon.isNull() && !icon.availableSizes().isEmpty())
                    return icon;
                QPixmap pm(dir.filePath(entry));
                if (!pm.isNull())
                    return QIcon(pm);
            }
    }
    return frameIcon(builtIn);
}

} // namespace

QString readErrorText(const data::DbError& error)
{
    // The text is the SQL, "--", the language's read/write error text and "--". When
    // statementNumber is above 0, a query fetching that stored statement follows (17 gives
    // "...SQLNUM=17"), then the driver message on its own line.
    QString text = QString::fromStdString(error.sql()) + QStringLiteral("--")
        + texts::gloRs(QStringLiteral("DbReadWriteError")) + QStringLiteral("--");
    if (error.statementNumber() > 0)
        text += QStringLiteral("select sqlsen from [sql] where SQLNUM=") + QString::number(error.statementNumber());
    if (!error.message().empty())
        text += QLatin1Char('\n') + QString::fromStdString(error.message());
    return text;
}

data::Condition& addPeriodRange(
    data::Condition& condition, const QString& field, const QDate& begin, const QDate& endBound)
{
    const std::string f = field.toStdString();
    // Half-open range: begin is inclusive (Ge) and endBound exclusive (Lt). An invalid QDate
    // leaves that side open, so two invalid dates add nothing. The condition is returned for
    // chaining.
    if (begin.isValid())
        condition.add(f, data::Condition::Op::Ge, {toDataDate(begin)});
    if (endBound.isValid())
        condition.add(f, data::Condition::Op::Lt, {toDataDate(endBound)});
    return condition;
}

// ---- navigator

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DBNavigator"));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    for (const NavButton& b : kNavButtons) {
        const QString name = QString::fromLatin1(b.name);
        auto* a = new QAction(frameIcon(QString::fromLatin1(b.icon)), QString(), this);
        a->setObjectName(name);
        const QString key = QString::fromLatin1(b.captionKey);
        a->setToolTip(key.isEmpty() ? name : texts::gloRs(key));
        auto* t = new QToolButton(this);
        t->setObjectName(name);
        t->setDefaultAction(a);
        t->setAutoRaise(true);
        t->setToolButtonStyle(Qt::ToolButtonIconOnly);
        l->addWidget(t);
        // action() and button() search these maps ignoring case.
        m_actions.insert(name, a);
        m_buttons.insert(name, t);
    }
    l->addStretch(1);
    // Move codes for moveCurrentRow: 0 first, 1 prior, 2 next, 3 last.
    connect(m_actions.value(QStringLiteral("First")), &QAction::triggered, this, [this] { move(0); });
    connect(m_actions.value(QStringLiteral("Prior")), &QAction::triggered, this, [this] { move(1); });
    connect(m_actions.value(QStringLiteral("Next")), &QAction::triggered, this, [this] { move(2); });
    connect(m_actions.value(QStringLiteral("Last")), &QAction::triggered, this, [this] { move(3); });
    updateButtons();
}

void TDBNavigator::setEditor(RecordEditor* editor)
{
    m_editor = editor;
    updateButtons();
}

void TDBNavigator::updateButtons()
{
    // Without an editor, both Post and Cancel stay disabled.
    const bool editing = m_editor && m_editor->isEditing();
    m_actions.value(QStringLiteral("NavPost"))->setEnabled(editing);
    m_actions.value(QStringLiteral("NavCancel"))->setEnabled(editing);
}

QAction* TDBNavigator::action(const QString& name) const
{
    return findIgnoringCase(m_actions, name);
}

QToolButton* TDBNavigator::button(const QString& name) const
{
    return findIgnoringCase(m_buttons, name);
}

void TDBNavigator::move(int how)
{
    if (!m_grid || !m_grid->model() || m_grid->model()->rowCount() == 0)
        return;
    // Moving away from a changed record settles it first.
    if (m_editor && m_editor->isEditing() && !ConfirmPendingEdit(this))
        return;
    // The last row is the list's last, not the last one read so far.
    QAbstractItemModel* m = m_grid->model();
    // Fetches chunk after chunk until the model has nothing left to fetch.
    if (how == 3)
        while (m->canFetchMore({}))
            m->fetchMore({});
    moveCurrentRow(m_grid, how);
}

// Returns true when nothing is being edited. Yes posts the edit, and the caller goes on only if
// the post succeeds; No cancels it and lets the caller go on.
bool ConfirmPendingEdit(TDBNavigator* navigator)
{
    if (!navigator || !navigator->editor() || !navigator->editor()->isEditing())
        return true;
    RecordEditor* e = navigator->editor();
    bool ok = true;
    if (AskYesNo(texts::gloRs(QStringLiteral("RecordModifiedSave")), QStringLiteral("YES"), navigator->window()))
        ok = e->post();
    else
        e->cancel();
    navigator->updateButtons();
    return ok;
}

void setNavigatorPictures(TDBNavigator* navigator, const QString& appFolder)
{
    if (!navigator)
        return;
    // appFolder must already end with a separator, because "BMP/" is appended directly.
    const QString folder = appFolder + QStringLiteral("BMP/");
    for (const NavButton& b : kNavButtons) {
        // Only the edit buttons get a picture and a caption under it; a missing picture file falls
        // back to the entry's frame icon.
        if (!*b.picture)
            continue;
        QToolButton* t = navigator->button(QString::fromLatin1(b.name));
        QAction* a = navigator->action(QString::fromLatin1(b.name));
        a->setIcon(pictureOr(folder, QString::fromLatin1(b.picture), QString::fromLatin1(b.icon)));
        a->setText(texts::gloRs(QString::fromLatin1(b.captionKey)));
        t->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        t->setIconSize(QSize(16, 16));
    }
    if (auto* l = qobject_cast<QBoxLayout*>(navigator->layout()))
        l->setSpacing(4);
    navigator->setFixedHeight(36);
}

void setEmployeeListTitles(QTreeWidget* list)
{
    if (!list)
        return;
    // Grows the list to three columns for ID, card and name, and never shrinks a wider list.
    if (list->columnCount() < 3)
        list->setColumnCount(3);
    QTreeWidgetItem* h = list->headerItem();
    h->setText(0, texts::gloRs(QStringLiteral("EmplID")));
    h->setText(1, texts::gloRs(QStringLiteral("EMPCAR")));
    h->setText(2, texts::gloRs(QStringLiteral("EMPNAM")));
}

} // namespace horalog::ui
