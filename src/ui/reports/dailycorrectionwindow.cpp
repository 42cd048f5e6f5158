/*
 * Makes the daily report window editable: the shift code (DAYCLA) and the three in/out time pairs
 * can be typed into grid cells. Each typed value is kept as a pending edit until all of them are
 * saved together as corrections by a recompute job. Double-click, F2 or a printable key opens a
 * line editor through beginEdit. Enter or leaving the cell posts it through postEditor to
 * editCell, which validates the value and stores it keyed by employee, day and field; Escape
 * closes the editor without posting. EditedCellDelegate paints pending values from editedText.
 * saveEdits turns the edits, in edit order, into jobs::Correction values and runs ApplyCorrections
 * under a progress window; confirmRequery asks whether to save or drop the edits before a
 * re-query.
 */
#include "ui/reports/dailycorrectionwindow.h"

#include "data/qtdate.h"
#include "jobs/recompute.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"
#include "ui/base/progressform.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace horalog::ui {

using texts::gloRs;

namespace {

// isEditableField compares against these names without regard to case; no other column is ever
// opened for editing.
const QStringList kEditableFields{QStringLiteral("DAYCLA"), QStringLiteral("DAYIN1"), QStringLiteral("DAYOU1"),
    QStringLiteral("DAYIN2"), QStringLiteral("DAYOU2"), QStringLiteral("DAYIN3"), QStringLiteral("DAYOU3")};

// An edited cell shows the typed value on a yellow ground until the save.
class EditedCellDelegate : public QStyledItemDelegate {
public:
    explicit EditedCellDelegate(TFormDayRepUpdate* window)
        : QStyledItemDelegate(window)
        , m_window(window)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The editor starts empty; beginEdit fills it.
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("CellEditor"));
        editor->setFrame(false);
        return editor;
    }
    // Left empty so the delegate neither fills the editor nor writes the model; the window does
    // both itself through editedText and editCell.
    void setEditorData(QWidget*, const QModelIndex&) const override { }
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override { }
    // The window posts and closes its editor itself (Enter, Escape, leaving it).
    bool eventFilter(QObject*, QEvent*) override { return false; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // editedText returns a null string for a cell without an edit and a non-null empty string
        // for an edit that clears the cell, so a cleared cell is still painted yellow and bold.
        QStyledItemDelegate::initStyleOption(option, index);
        const QString edited = m_window->editedText(index.row(), index.column());
        if (edited.isNull())
            return;
        option->text = edited;
        option->backgroundBrush = QColor(255, 236, 139);
        option->font.setBold(true);
    }

private:
    TFormDayRepUpdate* m_window;
};

// The job's progress on the progress window.
class ReporterProgress : public jobs::Progress {
public:
    explicit ReporterProgress(ProgressReporter& r)
        : m_reporter(r)
    {
    }
    void begin(const std::string& caption, long long maximum) override
    {
        // An empty caption keeps the progress window's current caption; the position restarts at 0
        // with the new maximum.
        if (!caption.empty())
            m_reporter.setCaption(QString::fromStdString(caption));
        m_reporter.setMaximum(maximum);
        m_reporter.setPosition(0);
    }
    // Passes setPosition's result back to the job unchanged.
    bool step(long long position) override { return m_reporter.setPosition(position); }
    void end() override { }

private:
    ProgressReporter& m_reporter;
};

// "08:12(3)" as the cell shows it is the time 08:12.
QString shownTime(const QString& cell)
{
    // For example, "08:12(3)" gives "08:12"; a cell without '(' is only trimmed.
    const int paren = cell.indexOf(QLatin1Char('('));
    return (paren < 0 ? cell : cell.left(paren)).trimmed();
}

} // namespace

TFormDayRepUpdate::TFormDayRepUpdate(QWidget* parent)
    : TFormDayRep(QStringLiteral("FormDayRepUpdate"), 19, parent)
{
    setWindowTitle(gloRs(QStringLiteral("DailyReportEditting")));

    auto* bar = new QWidget(clientPanel());
    bar->setObjectName(QStringLiteral("EditBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    auto* hint = new QLabel(gloRs(QStringLiteral("DayRepEditHint")), bar);
    hint->setObjectName(QStringLiteral("lblDayRepEditHint"));
    row->addWidget(hint, 1);
    m_saveButton = new QPushButton(gloRs(QStringLiteral("Save")), bar);
    m_saveButton->setObjectName(QStringLiteral("BitBtn1"));
    row->addWidget(m_saveButton);
    // The bar goes to the top of the grid's layout, above the grid.
    gridLayout()->insertWidget(0, bar);

    m_saveAction = new QAction(gloRs(QStringLiteral("Save")), this);
    m_saveAction->setObjectName(QStringLiteral("SaveBtn"));
    m_saveAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    // Ctrl+S works only while focus is inside this window.
    m_saveAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_saveAction);
    popupMenu()->addAction(m_saveAction);
    connect(m_saveAction, &QAction::triggered, this, [this] { save(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });

    grid()->setItemDelegate(new EditedCellDelegate(this));
    // The grid receives key presses (F2 and typing) and its viewport receives double-clicks; both
    // are handled in eventFilter.
    grid()->installEventFilter(this);
    grid()->viewport()->installEventFilter(this);

    // The rights decide again now that the save action and button exist.
    applyRights();
    updateSaveEnabled();
    // Shift codes are read once here. If the read fails, the list stays empty and every DAYCLA
    // value other than empty or "000" is refused.
    loadShiftCodes();
}

TFormDayRepUpdate::~TFormDayRepUpdate() = default;

bool TFormDayRepUpdate::editingAllowed() const
{
    const access::RightsFlags r = rights();
    // Edits need both edit permission and the Save right; beginEdit and editCell refuse otherwise.
    return r.editAllowed() && r.has(access::Right::Save);
}

bool TFormDayRepUpdate::isEditableField(const QString& field) const
{
    return kEditableFields.contains(field, Qt::CaseInsensitive);
}

void TFormDayRepUpdate::updateSaveEnabled()
{
    const bool on = mayWrite(access::Right::Save);
    m_saveAction->setEnabled(on);
    m_saveButton->setEnabled(on);
}

void TFormDayRepUpdate::loadShiftCodes()
{
    m_shiftCodes.clear();
    try {
        auto st = statements().open(data::Stmt::ShiftTimes);
        const int id = st->requireColumn("CLASID");
        while (st->next())
            m_shiftCodes.append(QString::fromStdString(st->text(id)).trimmed());
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
}

QString TFormDayRepUpdate::key(const QString& employee, const QDate& day, const QString& field)
{
    // The parts are joined by the unit separator \x1f so no part can run into the next. The field
    // is upper-cased, so "dayin1" and "DAYIN1" give the same key.
    return employee + QLatin1Char('\x1f') + day.toString(Qt::ISODate) + QLatin1Char('\x1f') + field.toUpper();
}

QString TFormDayRepUpdate::cellKey(int row, int column) const
{
    // An empty key for rows out of range or non-editable columns; editCell never stores an empty
    // key, because the employee must be non-empty, so editedText finds nothing for such cells.
    if (row < 0 || row >= list()->rowCount())
        return {};
    const QString field = grid()->fieldName(column);
    if (!isEditableField(field))
        return {};
    return key(list()->value(row, QStringLiteral("DAYEMP")).toString().trimmed(),
        list()->value(row, QStringLiteral("DAYDAT")).toDate(), field);
}

QString TFormDayRepUpdate::editedText(int row, int column) const
{
    // While nothing is pending, this skips reading each painted cell's employee and day.
    if (m_edits.isEmpty())
        return {};
    const auto it = m_edits.constFind(cellKey(row, column));
    return it == m_edits.constEnd() ? QString() : (it->newText.isNull() ? QStringLiteral("") : it->newText);
}

QVector<TFormDayRepUpdate::CellEdit> TFormDayRepUpdate::pendingEdits() const
{
    QVector<CellEdit> out;
    // m_editOrder keeps the order in which cells were first edited; re-editing a cell keeps its
    // place.
    for (const QString& k : m_editOrder)
        out.append(m_edits.value(k));
    return out;
}

bool TFormDayRepUpdate::editCell(int row, const QString& fieldName, const QString& typed)
{
    const QString field = fieldName.toUpper();
    const int column = list()->columnOfField(field);
    // The field is upper-cased first, so any case matches; rows without an employee or a valid day
    // are refused below.
    if (!editingAllowed() || !isEditableField(field) || column < 0 || row < 0 || row >= list()->rowCount())
        return false;
    const QString employee = list()->value(row, QStringLiteral("DAYEMP")).toString().trimmed();
    const QDate day = list()->value(row, QStringLiteral("DAYDAT")).toDate();
    if (employee.isEmpty() || !day.isValid())
        return false;
    // shown is the grid's text as read from the database, kept as oldText even when the cell
    // already has a pending edit.
    const QString shown = list()->value(row, field).toString().trimmed();
    const QString k = key(employee, day, field);

    QString fresh;
    bool unchanged = false;
    if (field == QLatin1String("DAYCLA")) {
        fresh = typed.trimmed();
        // Several codes may run together ("001002"); "000" is the day without shift.
        bool known = fresh.isEmpty() || fresh == QLatin1String("000") || fresh.size() % 3 == 0;
        for (int p = 0; known && p < fresh.size() && fresh != QLatin1String("000"); p += 3)
            known = m_shiftCodes.contains(fresh.mid(p, 3));
        if (!known) {
            ShowInfo(gloRs(QStringLiteral("DayRepNoSuchShift")).arg(fresh), this);
            return false;
        }
        unchanged = fresh == shown;
    } else {
        // Typing the shown text back skips time parsing, so a cell such as "08:12(3)" can be left
        // as it is.
        if (typed.trimmed() == shown) {
            unchanged = true;
        } else {
            // Any other input must pass jobs::normaliseCellTime; a refused form shows the format
            // message and returns false, which keeps the editor open.
            const auto time = jobs::normaliseCellTime(typed.trimmed().toStdString());
            if (!time) {
                ShowInfo(message(QStringLiteral("ReportModule"), QStringLiteral("TimeFormatNotValid")), this);
                return false;
            }
            fresh = QString::fromStdString(*time);
            // The normalised time is compared with the cell's text before its parenthesis.
            unchanged = fresh == shownTime(shown);
        }
    }
    // An unchanged value drops any pending edit for the cell, so typing the original back removes
    // the yellow mark.
    if (unchanged) {
        m_edits.remove(k);
        m_editOrder.removeAll(k);
    } else {
        // A new key goes to the end of the order; an existing edit is overwritten in place.
        if (!m_edits.contains(k))
            m_editOrder.append(k);
        m_edits.insert(k, CellEdit{employee, day, field, shown, fresh});
    }
    grid()->viewport()->update();
    return true;
}

QLineEdit* TFormDayRepUpdate::beginEdit(const QModelIndex& index, const QString& typed)
{
    if (!index.isValid() || !editingAllowed() || !isEditableField(grid()->fieldName(index.column())))
        return nullptr;
    // An open editor is posted first; if its value is refused, that editor stays open and is
    // returned instead of a new one.
    if (m_editor && !postEditor())
        return m_editor;
    grid()->setCurrentIndex(index);
    grid()->openPersistentEditor(index);
    m_editing = index;
    m_editor = qobject_cast<QLineEdit*>(grid()->indexWidget(index));
    if (!m_editor)
        return nullptr;
    const QString edited = editedText(index.row(), index.column());
    // The starting text is the typed key, else the pending value, else the cell's display text;
    // without typed text everything is selected so the next keys replace it.
    m_editor->setText(!typed.isEmpty() ? typed : !edited.isNull() ? edited : index.data().toString());
    if (typed.isEmpty())
        m_editor->selectAll();
    m_editor->installEventFilter(this);
    // Enter posts the cell (and moves on); leaving it posts it too.
    connect(m_editor, &QLineEdit::returnPressed, this, [this] {
        if (postEditor())
            grid()->setFocus();
    });
    m_editor->setFocus();
    return m_editor;
}

bool TFormDayRepUpdate::postEditor()
{
    // No editor counts as success. An editor whose index became invalid, for example after the
    // rows changed, is closed without posting.
    if (!m_editor)
        return true;
    if (!m_editing.isValid()) {
        closeEditor();
        return true;
    }
    const QString field = grid()->fieldName(m_editing.column());
    // A refused value keeps the editor open with its text selected and returns false, which also
    // stops a save or a requery.
    if (!editCell(m_editing.row(), field, m_editor->text())) {
        m_editor->setFocus();
        m_editor->selectAll();
        return false;
    }
    closeEditor();
    return true;
}

void TFormDayRepUpdate::closeEditor()
{
    if (m_editor)
        m_editor->removeEventFilter(this);
    if (m_editing.isValid())
        grid()->closePersistentEditor(m_editing);
    // Clearing the pointer makes a pending FocusOut timer find no editor and do nothing.
    m_editor = nullptr;
    m_editing = QPersistentModelIndex();
}

bool TFormDayRepUpdate::eventFilter(QObject* watched, QEvent* event)
{
    if (m_editor && watched == m_editor) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            closeEditor();
            grid()->setFocus();
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            // Leaving the cell posts it; a refused value keeps the editor.
            QTimer::singleShot(0, this, [this] {
                if (m_editor && !m_editor->hasFocus())
                    postEditor();
            });
        }
        // Other editor events go on to the editor.
        return false;
    }
    if (watched == grid()->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (beginEdit(grid()->indexAt(me->position().toPoint())))
            return true;
    } else if (watched == grid() && event->type() == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(event);
        const QModelIndex current = grid()->currentIndex();
        // Printable text without Ctrl or Alt starts editing with that text; F2 starts with the
        // cell's value selected.
        const bool typing = !ke->text().isEmpty() && ke->text().at(0).isPrint()
            && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if ((ke->key() == Qt::Key_F2 || typing) && current.isValid()
            && beginEdit(current, ke->key() == Qt::Key_F2 ? QString() : ke->text()))
            return true;
    }
    return TFormDayRep::eventFilter(watched, event);
}

bool TFormDayRepUpdate::save()
{
    return saveEdits(true);
}

bool TFormDayRepUpdate::saveEdits(bool requeryAfter)
{
    // A second save is refused while one is running, for example Ctrl+S pressed during the job.
    if (m_saving)
        return false;
    if (!mayWrite(access::Right::Save)) {
        ShowInfo(gloRs(QStringLiteral("NoRightForAction")), this);
        return false;
    }
    // The cell being edited is posted first.
    if (!postEditor())
        return false;
    // With nothing pending, the save succeeds without running the job or a requery.
    if (m_edits.isEmpty())
        return true;

    std::vector<jobs::Correction> corrections;
    for (const CellEdit& e : pendingEdits()) {
        jobs::Correction c;
        // DAYCLA edits become shift corrections; every other field becomes a time correction.
        c.kind = e.field == QLatin1String("DAYCLA") ? jobs::Correction::Kind::Shift : jobs::Correction::Kind::Time;
        c.employee = e.employee.toStdString();
        c.date = data::toDate(e.day);
        c.newValue = e.newText.toStdString();
        c.oldValue = e.oldText.toStdString();
        corrections.push_back(std::move(c));
    }
    // The period and operator name are taken before the job runs and passed to it.
    const data::Period period = loginContext().Period;
    const QString operatorName = userName();
    jobs::RecomputeResult result;
    std::optional<jobs::CorrectionRefused> refused;
    m_saving = true;
    // The job opens its own batch connection. A CorrectionRefused is caught inside the job, kept
    // in refused and reported after the progress window closes.
    const auto run = TProgressForm::runJob(this, gloRs(QStringLiteral("DayRepSaving")), [&](ProgressReporter& r) {
        auto db = factory().openBatchConnection();
        ReporterProgress progress(r);
        try {
            result = jobs::ApplyCorrections(*db, corrections, {period, operatorName, &progress});
        } catch (const jobs::CorrectionRefused& e) {
            refused = e;
        }
    });
    m_saving = false;
    const QString title = gloRs(QStringLiteral("DailyReportEditting"));
    // A cancelled or failed run, or a refused correction, returns false and keeps all pending
    // edits.
    if (run.outcome == TProgressForm::Outcome::Cancelled) {
        ShowInfo(texts::joinTexts(title, gloRs(QStringLiteral("Cancel"))), this);
        return false;
    }
    if (run.outcome == TProgressForm::Outcome::Failed) {
        ShowInfo(texts::joinTexts(title, gloRs(QStringLiteral("Failure"))) + QStringLiteral("\n") + run.error, this);
        return false;
    }
    if (refused) {
        const jobs::Correction& c = refused->correction;
        QString text;
        switch (refused->reason) {
        case jobs::CorrectionRefused::Reason::NotATime:
            text = message(QStringLiteral("ReportModule"), QStringLiteral("TimeFormatNotValid"));
            break;
        case jobs::CorrectionRefused::Reason::UnknownShift:
            text = gloRs(QStringLiteral("DayRepNoSuchShift")).arg(QString::fromStdString(c.newValue));
            break;
        case jobs::CorrectionRefused::Reason::NoPeriod:
            text = gloRs(QStringLiteral("DayRepNoPeriod")).arg(QString::fromStdString(c.date.toString()));
            break;
        case jobs::CorrectionRefused::Reason::NoRules:
            text = gloRs(QStringLiteral("UnDefineAttnRule"));
            break;
        case jobs::CorrectionRefused::Reason::NoShifts:
            text = gloRs(QStringLiteral("UnDefineShift"));
            break;
        }
        ShowInfo(text, this);
        return false;
    }
    // Edits are dropped only after a successful run. Corrections the job could not match are then
    // listed by employee, date and old value.
    discardEdits();
    if (!result.unmatched.empty()) {
        QString text = gloRs(QStringLiteral("DayRepNoMatch"));
        for (const auto& u : result.unmatched)
            text += QStringLiteral("\n") + QString::fromStdString(u.employee) + QLatin1Char(' ')
                + QString::fromStdString(u.date.toString()) + QLatin1Char(' ') + QString::fromStdString(u.oldValue);
        ShowInfo(text, this);
    }
    // requeryAfter is false when called from confirmRequery, because a requery follows there
    // anyway.
    if (requeryAfter && queryOpen())
        requery(currentFilter());
    return true;
}

void TFormDayRepUpdate::discardEdits()
{
    closeEditor();
    m_edits.clear();
    m_editOrder.clear();
    grid()->viewport()->update();
}

bool TFormDayRepUpdate::confirmRequery()
{
    // While a save runs, the requery goes ahead without asking.
    if (m_saving)
        return true;
    if (!postEditor())
        return false;
    if (m_edits.isEmpty())
        return true;
    // Yes saves them (the query asked for then shows them), No drops them.
    if (AskYesNo(gloRs(QStringLiteral("DayRepSaveAsk")), QStringLiteral("YES"), this))
        return saveEdits(false);
    // No drops all pending edits and lets the requery go ahead.
    discardEdits();
    return true;
}

void TFormDayRepUpdate::afterRequery()
{
    // The editor is closed before the rows change, because its index belongs to the old rows.
    closeEditor();
    TFormDayRep::afterRequery();
}

} // namespace horalog::ui
