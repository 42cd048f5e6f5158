/*
 * Builds three dialogs over shift data: TFormClass lists shifts in a sortable grid above a grid of
 * the current shift's sections, and keeps a hidden GridView that is filled only for printing and
 * export. Adding or changing a shift goes through runEntry, which runs TFormClassChild modally;
 * its next() saves the name and minutes and may open TFormSection for that shift's sections. After
 * the child closes, runEntry tidies the shift in the database and reloads the list. TFormSection
 * holds the loaded sections, the id of the shown one in m_secntd and an m_editing flag that stops
 * grid clicks from overwriting input and makes closing save. data::DbError is caught in each
 * handler and shown with ShowInfo rather than passed on.
 */
#include "ui/policy/shiftwindow.h"

#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/gridactions.h"
#include "ui/base/gridview.h"
#include "ui/base/icons.h"
#include "ui/base/listcolumn.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace horalog::ui {

namespace {

// Looks up a display text by its Latin-1 key; every caption, title and message in this file comes
// through here.
QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Trims the converted string, so code comparisons such as the SECTID match in saveSection and the
// CLASID match in reload work on trimmed text.
QString q(const std::string& s)
{
    return QString::fromStdString(s).trimmed();
}

// Read-only grid with whole-row single selection and no row header; sorting starts off and
// TFormClass turns it on only for the shift grid.
QTableWidget* makeGrid(QWidget* parent, const QString& name, const QStringList& titles)
{
    auto* g = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels(titles);
    g->verticalHeader()->hide();
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSortingEnabled(false);
    return g;
}

// Thirteen titles in the same order as the cells fillSections writes; TFormClass reuses entries 1
// to 12 for its secFields output columns, so both lists must keep this order.
QStringList sectionTitles()
{
    return {t("SectionShift"), t("SectionId"), t("SectionType"), t("SectionBegin"), t("SectionOnDuty"),
        t("SectionOffDuty"), t("SectionEnd"), t("SectionNeedIn"), t("SectionNeedOut"), t("SectionLate"),
        t("SectionEarly"), t("SectionAbsence"), t("SectionRest")};
}

// "01" and "02" are the same codes m_type stores as item data; any other code is shown as its
// trimmed raw value.
QString typeName(const std::string& type)
{
    const QString ty = q(type);
    if (ty == QLatin1String("01"))
        return t("SectionAttendance");
    if (ty == QLatin1String("02"))
        return t("SectionOvertime");
    return ty;
}

// Setting the row count first drops surplus rows when the list shrinks, so an empty vector clears
// the grid; boolean flags become Yes/No texts.
void fillSections(QTableWidget* g, const std::vector<data::SectionRecord>& rows)
{
    g->setRowCount(static_cast<int>(rows.size()));
    auto yes = [](bool b) { return b ? t("Yes") : t("No"); };
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& s = rows[static_cast<size_t>(r)];
        const QStringList cells{q(s.SECCLA), q(s.SECTID), typeName(s.SECTYP), q(s.SECBEG), q(s.SECOND), q(s.SECOFF),
            q(s.SECEND), yes(s.SECTIN), yes(s.SECOUT), yes(s.SECLAT), yes(s.SECLEA), yes(s.SECABS), q(s.SECRES)};
        for (int c = 0; c < cells.size(); ++c)
            g->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
}

} // namespace

// ---- 班段设置 -------------------------------------------------------------

TFormSection::TFormSection(data::Connection& db, const std::string& clasid, const QString& name, QWidget* parent)
    : TFBaseForm(QStringLiteral("FormSection"), 5, parent)
    , m_db(db)
    , m_clasid(clasid)
{
    // The constructor loads the sections and selects the first one; the boxes below edit a single
    // section at a time.
    setWindowTitle(t("FormSectionCaption"));
    resize(760, 460);
    auto* outer = new QVBoxLayout(this);
    auto* head = new QLabel(t("CLASID") + QStringLiteral(": ") + QString::fromStdString(clasid) + QStringLiteral("   ")
            + t("CLANAM") + QStringLiteral(": ") + name,
        this);
    head->setObjectName(QStringLiteral("lblShift"));
    outer->addWidget(head);

    auto* boxes = new QGridLayout;
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cbSectionType"));
    m_type->addItem(t("SectionAttendance"), QStringLiteral("01"));
    m_type->addItem(t("SectionOvertime"), QStringLiteral("02"));
    // No type is chosen at the start, so saveSection would send an empty type unless the user
    // picks one.
    m_type->setCurrentIndex(-1);
    boxes->addWidget(new QLabel(t("SectionType"), this), 0, 0);
    boxes->addWidget(m_type, 0, 1);
    const char* timeKeys[] = {"SectionBegin", "SectionOnDuty", "SectionOffDuty", "SectionEnd"};
    const char* timeNames[] = {"edtBegin", "edtOnDuty", "edtOffDuty", "edtEnd"};
    for (int i = 0; i < 4; ++i) {
        m_times[i] = new QLineEdit(this);
        m_times[i]->setObjectName(QString::fromLatin1(timeNames[i]));
        // The mask forces the HH:MM shape and uses a space as the blank character.
        m_times[i]->setInputMask(QStringLiteral("99:99; "));
        m_times[i]->setMaximumWidth(70);
        // Two boxes per row: i=0 goes to row 1, columns 0/1; i=1 to row 1, columns 2/3; i=2 to row
        // 2, columns 0/1; i=3 to row 2, columns 2/3.
        boxes->addWidget(new QLabel(t(timeKeys[i]), this), 1 + i / 2, (i % 2) * 2);
        boxes->addWidget(m_times[i], 1 + i / 2, (i % 2) * 2 + 1);
    }
    m_rest = new QLineEdit(this);
    m_rest->setObjectName(QStringLiteral("edtRest"));
    // Zero to four digits are accepted, so the rest box may be left empty.
    m_rest->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), m_rest));
    m_rest->setMaximumWidth(70);
    boxes->addWidget(new QLabel(t("SectionRestLabel"), this), 0, 2);
    auto* restRow = new QHBoxLayout;
    restRow->addWidget(m_rest);
    restRow->addWidget(new QLabel(t("Minutes"), this));
    boxes->addLayout(restRow, 0, 3);
    const char* checkKeys[] = {"SectionNeedIn", "SectionNeedOut", "SectionLate", "SectionEarly", "SectionAbsence"};
    const char* checkNames[] = {"ckIn", "ckOut", "ckLate", "ckEarly", "ckAbsence"};
    auto* checks = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        m_checks[i] = new QCheckBox(t(checkKeys[i]), this);
        m_checks[i]->setObjectName(QString::fromLatin1(checkNames[i]));
        checks->addWidget(m_checks[i]);
    }
    // The check boxes span row 3 across all four columns.
    boxes->addLayout(checks, 3, 0, 1, 4);
    outer->addLayout(boxes);

    auto* bar = new QHBoxLayout;
    struct B {
        const char* name;
        const char* key;
    };
    const B bs[] = {{"btnAdd", "Add"}, {"btnChange", "Modify"}, {"btnDelete", "Del"}, {"btnSave", "Save"},
        {"btnCancel", "Cancel"}, {"SetBtn", "ScreenSetting"}, {"btnClose", "Close"}};
    // Buttons are kept by object name so the connects below can find them; SetBtn gets no handler
    // in this file.
    QHash<QString, QPushButton*> buttons;
    for (const B& b : bs) {
        auto* p = new QPushButton(t(b.key), this);
        p->setObjectName(QString::fromLatin1(b.name));
        p->setAutoDefault(false);
        bar->addWidget(p);
        buttons.insert(QString::fromLatin1(b.name), p);
    }
    bar->addStretch(1);
    outer->addLayout(bar);
    m_grid = makeGrid(this, QStringLiteral("DBGridSection"), sectionTitles());
    outer->addWidget(m_grid, 1);

    connect(buttons.value(QStringLiteral("btnAdd")), &QPushButton::clicked, this, [this] { addSection(); });
    connect(buttons.value(QStringLiteral("btnChange")), &QPushButton::clicked, this, [this] { changeSection(); });
    connect(buttons.value(QStringLiteral("btnDelete")), &QPushButton::clicked, this, [this] { deleteSection(); });
    connect(buttons.value(QStringLiteral("btnSave")), &QPushButton::clicked, this, [this] { saveSection(); });
    connect(buttons.value(QStringLiteral("btnCancel")), &QPushButton::clicked, this, [this] { cancelSection(); });
    connect(buttons.value(QStringLiteral("btnClose")), &QPushButton::clicked, this, [this] { accept(); });
    // While editing, moving through the grid does not load another section, so unsaved input stays
    // in the boxes.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_editing)
            showSection(row);
    });
    finishSetup();
    reloadSections(0);
}

// A negative select picks the last row, any other value is clamped to the last row: with 3
// sections, select 5 gives row 2 and -1 gives row 2. An empty list leaves the boxes as they are.
void TFormSection::reloadSections(int select)
{
    m_sections = data::sectionRecords(m_db, m_clasid);
    fillSections(m_grid, m_sections);
    if (!m_sections.empty()) {
        const int row = select < 0 ? static_cast<int>(m_sections.size()) - 1
                                   : std::min(select, static_cast<int>(m_sections.size()) - 1);
        m_grid->setCurrentCell(row, 0);
        showSection(row);
    }
}

void TFormSection::showSection(int row)
{
    // Rejects -1, which currentRow returns on an empty grid, and any row beyond the loaded
    // sections.
    if (row < 0 || row >= static_cast<int>(m_sections.size()))
        return;
    const auto& s = m_sections[static_cast<size_t>(row)];
    // Remembers which section a later save replaces; startNew sets it to 0 for a new one.
    m_secntd = s.SECNTD;
    // findData returns -1 for an unknown code, which leaves the type box empty.
    m_type->setCurrentIndex(m_type->findData(q(s.SECTYP)));
    const std::string* times[] = {&s.SECBEG, &s.SECOND, &s.SECOFF, &s.SECEND};
    for (int i = 0; i < 4; ++i)
        m_times[i]->setText(q(*times[i]));
    m_rest->setText(q(s.SECRES));
    const bool flags[] = {s.SECTIN, s.SECOUT, s.SECLAT, s.SECLEA, s.SECABS};
    for (int i = 0; i < 5; ++i)
        m_checks[i]->setChecked(flags[i]);
}

// A new section starts with every check box ticked, empty times and rest, and no type.
void TFormSection::startNew()
{
    m_editing = true;
    m_secntd = 0;
    m_type->setCurrentIndex(-1);
    for (auto* b : m_times)
        b->clear();
    m_rest->clear();
    for (auto* c : m_checks)
        c->setChecked(true);
    m_times[0]->setFocus();
}

// Opening the dialog for a shift with no sections goes straight into new-entry mode.
void TFormSection::showEvent(QShowEvent* e)
{
    TFBaseForm::showEvent(e);
    if (m_sections.empty() && !m_editing)
        startNew();
}

void TFormSection::keyPressEvent(QKeyEvent* e)
{
    // Return, Enter and Down move focus forward and Up moves it back, so these keys never reach
    // the base dialog's handling.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Down) {
        focusNextChild();
        return;
    }
    if (e->key() == Qt::Key_Up) {
        focusPreviousChild();
        return;
    }
    TFBaseForm::keyPressEvent(e);
}

void TFormSection::addSection()
{
    // Adding while editing first saves the pending input; if that save is refused, the input stays
    // and no new entry starts.
    if (m_editing && !saveSection())
        return;
    startNew();
}

void TFormSection::changeSection()
{
    // The boxes already show the current section, so only the flag changes; with no sections there
    // is nothing to change.
    if (!m_sections.empty())
        m_editing = true;
}

bool TFormSection::saveSection()
{
    // A save also runs when not in edit mode and then counts as an edit, so SaveSection always
    // gets the boxes' contents.
    if (!m_editing)
        m_editing = true;
    policy::SectionInput in;
    in.type = m_type->currentIndex() < 0 ? std::string() : m_type->currentData().toString().toStdString();
    in.begin = m_times[0]->text();
    in.onDuty = m_times[1]->text();
    in.offDuty = m_times[2]->text();
    in.end = m_times[3]->text();
    in.rest = m_rest->text();
    in.needIn = m_checks[0]->isChecked();
    in.needOut = m_checks[1]->isChecked();
    in.countLate = m_checks[2]->isChecked();
    in.countEarly = m_checks[3]->isChecked();
    in.countAbsence = m_checks[4]->isChecked();
    try {
        // A refusal comes back as r.error and leaves the dialog in edit mode with the input kept.
        const auto r = policy::SaveSection(m_db, m_clasid, m_secntd, in);
        if (!r) {
            ShowInfo(r.error, this);
            return false;
        }
        // Editing is cleared before the reload so that the reload's row changes show the saved
        // data.
        m_editing = false;
        reloadSections();
        // reloadSections has already picked a default row; this then moves the selection to the
        // section whose SECTID matches the code SaveSection returned.
        for (int i = 0; i < static_cast<int>(m_sections.size()); ++i)
            if (q(m_sections[static_cast<size_t>(i)].SECTID) == QString::fromStdString(r.code)) {
                m_grid->setCurrentCell(i, 0);
                showSection(i);
            }
        return true;
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
}

void TFormSection::deleteSection()
{
    const int row = m_grid->currentRow();
    // Deleting is blocked while editing. After a DbError the list is still reloaded, and the same
    // row, clamped, stays selected.
    if (m_editing || row < 0 || row >= static_cast<int>(m_sections.size()))
        return;
    try {
        policy::DeleteSection(m_db, m_clasid, m_sections[static_cast<size_t>(row)].SECNTD);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    reloadSections(row);
}

void TFormSection::cancelSection()
{
    // The boxes are restored from the current row; with an empty grid the row is -1 and the typed
    // text stays.
    m_editing = false;
    showSection(m_grid->currentRow());
}

void TFormSection::done(int r)
{
    // Closing saves a pending change; a refused one keeps the dialog open.
    if (m_editing && !saveSection())
        return;
    TFBaseForm::done(r);
}

// ---- 班次录入 -------------------------------------------------------------

TFormClassChild::TFormClassChild(data::Connection& db, data::ShiftRecord shift, bool isNew, QWidget* parent)
    : TFBaseForm(QStringLiteral("FormClassChild"), 5, parent)
    , m_db(db)
    , m_shift(std::move(shift))
    , m_isNew(isNew)
{
    // The code box is read-only; a new shift's minutes start at policy::kNewShiftCap.
    setWindowTitle(t("FormClassChildCaption"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_code = new QLineEdit(q(m_shift.CLASID), this);
    m_code->setObjectName(QStringLiteral("edtClassId"));
    m_code->setReadOnly(true);
    m_name = new QLineEdit(QString::fromStdString(m_shift.CLANAM), this);
    m_name->setObjectName(QStringLiteral("edtClassName"));
    m_name->setMaxLength(30);
    m_minutes = new QLineEdit(QString::number(isNew ? policy::kNewShiftCap : m_shift.CLAPSJ), this);
    m_minutes->setObjectName(QStringLiteral("edtClassPsj"));
    m_minutes->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), m_minutes));
    form->addRow(t("CLASID"), m_code);
    form->addRow(t("CLANAM"), m_name);
    auto* cap = new QHBoxLayout;
    cap->addWidget(new QLabel(t("ShiftCapBefore"), this));
    cap->addWidget(m_minutes);
    cap->addWidget(new QLabel(t("ShiftCapAfter"), this));
    form->addRow(cap);
    outer->addLayout(form);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    auto* set = new QPushButton(t("ScreenSave"), this);
    set->setObjectName(QStringLiteral("SetBtn"));
    auto* next = new QPushButton(t("Next"), this);
    next->setObjectName(QStringLiteral("btnNext"));
    auto* close = new QPushButton(t("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    bar->addWidget(set);
    bar->addWidget(next);
    bar->addWidget(close);
    outer->addLayout(bar);
    // The lambda calls next with its default argument.
    connect(next, &QPushButton::clicked, this, [this] { this->next(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    finishSetup();
}

bool TFormClassChild::next(bool sections)
{
    // Edits go into a copy, and m_shift takes it only after a successful save, so a failed save
    // leaves the held record unchanged.
    data::ShiftRecord row = m_shift;
    row.CLANAM = m_name->text().trimmed().toStdString();
    // An empty minutes box falls back to kNewShiftCap.
    row.CLAPSJ = m_minutes->text().isEmpty() ? policy::kNewShiftCap : m_minutes->text().toInt();
    try {
        const auto r = policy::SaveShift(m_db, row, m_isNew);
        if (!r) {
            ShowInfo(r.error, this);
            return false;
        }
        // After the first save, later saves from this dialog count as updates.
        m_isNew = false;
        m_shift = row;
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    if (sections) {
        // The section editor runs modally on the trimmed code; the dialog then closes whatever
        // happens in that editor.
        TFormSection s(m_db, q(m_shift.CLASID).toStdString(), QString::fromStdString(m_shift.CLANAM), this);
        s.exec();
    }
    accept();
    return true;
}

// ---- 班次编辑 -------------------------------------------------------------

TFormClass::TFormClass(QWidget* parent)
    : TSenBasic(QStringLiteral("FormClass"), 5, parent)
{
    // Each tool button shows a named QAction, and action() finds these by their object names.
    setWindowTitle(t("FormClassCaption"));
    resize(900, 560);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    struct Act {
        const char* name;
        const char* key;
    };
    const Act acts[] = {{"AddBtn", "Add"}, {"UpdateBtn", "Modify"}, {"DelBtn", "Del"}, {"CopyBtn", "Copy"},
        {"PrintBtn", "Print"}, {"ExportBtn", "Export"}, {"SetBtn", "DisplaySetting"}, {"CloseBtn", "Close"}};
    for (const Act& a : acts) {
        // Each action gets the frame icon stored under its own name.
        auto* action = new QAction(frameIcon(QString::fromLatin1(a.name)), t(a.key), this);
        action->setObjectName(QString::fromLatin1(a.name));
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(a.name) + QStringLiteral("Button"));
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumSize(60, 40);
        b->setAutoRaise(true);
        bar->addWidget(b);
    }
    bar->addStretch(1);
    outer->addLayout(bar);
    auto* split = new QSplitter(Qt::Vertical, this);
    m_shifts = makeGrid(split, QStringLiteral("DBGridClass"), {t("CLASID"), t("CLANAM")});
    m_shifts->horizontalHeader()->setStretchLastSection(true);
    // The shift grid is sorted ascending by code; reload relies on this sorting being switched
    // back on.
    m_shifts->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    m_shifts->setSortingEnabled(true);
    m_sections = makeGrid(split, QStringLiteral("DBGridSection"), sectionTitles());
    split->addWidget(m_shifts);
    split->addWidget(m_sections);
    outer->addWidget(split, 1);
    // Printing and export: every shift with its sections.
    m_output = new GridView(this);
    m_output->setObjectName(QStringLiteral("DBGridPrint"));
    m_output->setVisible(false);
    // Output columns are the code and name, then the twelve section fields titled with
    // sectionTitles entries 1 to 12.
    QVector<ListColumn> cols{
        ListColumn(QStringLiteral("CLASID"), t("CLASID"), 60), ListColumn(QStringLiteral("CLANAM"), t("CLANAM"), 90)};
    const char* secFields[] = {"SECTID", "SECTYP", "SECBEG", "SECOND", "SECOFF", "SECEND", "SECTIN", "SECOUT", "SECLAT",
        "SECLEA", "SECABS", "SECRES"};
    const QStringList titles = sectionTitles();
    for (int i = 0; i < 12; ++i)
        cols << ListColumn(QString::fromLatin1(secFields[i]), titles.at(i + 1), 64);
    m_output->setColumns(cols);
    // m_actions prints and exports the hidden grid; its title is changed only for the length of a
    // print.
    m_actions = new GridActions(m_output, this);
    m_actions->title = t("ShiftLegendTitle");

    connect(m_shifts, &QTableWidget::currentCellChanged, this, [this] { showSections(); });
    connect(action(QStringLiteral("AddBtn")), &QAction::triggered, this, [this] { addShift(); });
    connect(action(QStringLiteral("UpdateBtn")), &QAction::triggered, this, [this] { changeShift(); });
    connect(action(QStringLiteral("DelBtn")), &QAction::triggered, this, [this] { deleteShift(); });
    connect(action(QStringLiteral("CopyBtn")), &QAction::triggered, this, [this] { copyShift(); });
    connect(action(QStringLiteral("PrintBtn")), &QAction::triggered, this, [this] { printShifts(); });
    connect(action(QStringLiteral("ExportBtn")), &QAction::triggered, this, [this] { exportShifts(); });
    connect(action(QStringLiteral("CloseBtn")), &QAction::triggered, this, [this] { closeWindow(); });
    finishSetup();
    // The texts by component name call this window by its menu entry.
    setWindowTitle(t("FormClassCaption"));
    // Buttons follow the window's rights, and Copy needs the Add right; the handlers check again
    // through mayWrite.
    action(QStringLiteral("AddBtn"))->setEnabled(rights().has(access::Right::Add));
    action(QStringLiteral("UpdateBtn"))->setEnabled(rights().has(access::Right::Modify));
    action(QStringLiteral("DelBtn"))->setEnabled(rights().has(access::Right::Delete));
    action(QStringLiteral("CopyBtn"))->setEnabled(rights().has(access::Right::Add));
    reload();
}

// A linear search by object name, returning nullptr when no action has that name.
QAction* TFormClass::action(const QString& name) const
{
    for (QAction* a : findChildren<QAction*>())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TFormClass::reload(const std::string& select)
{
    // With no code given, the current shift stays selected across the reload.
    const std::string keep = select.empty() ? currentShift() : select;
    try {
        const auto rows = policy::TDmClass(connection()).shifts();
        // Sorting is off while filling so that rows do not move between the setItem calls;
        // switching it back on sorts the rows once.
        m_shifts->setSortingEnabled(false);
        m_shifts->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const auto& s = rows[static_cast<size_t>(r)];
            m_shifts->setItem(r, 0, new QTableWidgetItem(q(s.CLASID)));
            m_shifts->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(s.CLANAM)));
        }
        m_shifts->setSortingEnabled(true);
        // The rows as sorted now.
        int current = rows.empty() ? -1 : 0;
        // The wanted code is searched for in sorted order, and row 0 is the fallback when it is
        // missing.
        for (int r = 0; r < m_shifts->rowCount(); ++r)
            if (m_shifts->item(r, 0)->text().toStdString() == keep)
                current = r;
        if (current >= 0)
            m_shifts->setCurrentCell(current, 0);
        // Called directly because setCurrentCell emits no signal when the cell does not change.
        showSections();
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
}

// Returns an empty string when there is no current row or its code cell is empty.
std::string TFormClass::currentShift() const
{
    const int r = m_shifts->currentRow();
    if (r < 0 || !m_shifts->item(r, 0))
        return {};
    return m_shifts->item(r, 0)->text().toStdString();
}

void TFormClass::showSections()
{
    // With no current shift, the section grid is cleared.
    const std::string code = currentShift();
    try {
        fillSections(m_sections,
            code.empty() ? std::vector<data::SectionRecord>{} : policy::TDmClass(connection()).sections(code));
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
}

// Runs after the entry dialog closes, whether or not it saved, and then reselects this shift's
// code.
void TFormClass::runEntry(const data::ShiftRecord& shift, bool isNew)
{
    TFormClassChild child(connection(), shift, isNew, this);
    child.exec();
    try {
        // A shift exists only with at least one section.
        if (isNew)
            policy::DropShiftWithoutSections(connection(), shift.CLASID);
        // Recomputes the time string of the shift's code after any entry.
        policy::TDmClass(connection()).recomputeTimeString(shift.CLASID);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    reload(shift.CLASID);
}

void TFormClass::addShift()
{
    if (!mayWrite(access::Right::Add))
        return;
    try {
        // NewShiftCode reports failure through code.error; on success the record is built from the
        // new code and kNewShiftCap.
        const auto code = policy::NewShiftCode(connection());
        if (!code) {
            ShowInfo(code.error, this);
            return;
        }
        runEntry({code.code, {}, policy::kNewShiftCap, {}}, true);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
}

void TFormClass::changeShift()
{
    if (!mayWrite(access::Right::Modify))
        return;
    const std::string code = currentShift();
    if (code.empty()) {
        ShowInfo(t("NoShiftToEdit"), this);
        return;
    }
    try {
        // A code with no stored record opens no dialog.
        if (const auto s = data::shiftRecord(connection(), code))
            runEntry(*s, false);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
}

bool TFormClass::deleteShift(bool ask)
{
    if (!mayWrite(access::Right::Delete))
        return false;
    const std::string code = currentShift();
    // Nothing happens without a current shift or when the question is declined; ask=false skips
    // the question.
    if (code.empty() || (ask && !AskYesNo(t("IsDeleteHistory"), QStringLiteral("YES"), this)))
        return false;
    try {
        const auto r = policy::DeleteShift(connection(), code);
        if (!r) {
            ShowInfo(r.error, this);
            return false;
        }
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    reload();
    return true;
}

bool TFormClass::copyShift()
{
    if (!mayWrite(access::Right::Add))
        return false;
    const std::string code = currentShift();
    if (code.empty()) {
        ShowInfo(t("NoShiftToCopy"), this);
        return false;
    }
    try {
        const auto r = policy::CopyShift(connection(), code);
        if (!r) {
            ShowInfo(r.error, this);
            return false;
        }
        // The reload selects the new copy by the code CopyShift returned.
        reload(r.code);
        return true;
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
}

QString TFormClass::printTitle() const
{
    // The report message is used as the title, with ShiftLegendTitle when that message is blank.
    const QString title = message(QStringLiteral("Report"), QStringLiteral("ReportClass")).trimmed();
    return title.isEmpty() ? t("ShiftLegendTitle") : title;
}

bool TFormClass::printShifts()
{
    // The hidden grid is filled with every shift and its sections before each print.
    openAllForOutput();
    m_actions->title = printTitle();
    const bool printed = m_actions->print();
    // The default title is restored so that export uses it.
    m_actions->title = t("ShiftLegendTitle");
    return printed;
}

bool TFormClass::exportShifts()
{
    openAllForOutput();
    m_actions->title = t("ShiftLegendTitle");
    return m_actions->exportToSpreadsheet();
}

void TFormClass::openAllForOutput()
{
    try {
        // A DbError is shown, and the print or export then goes on with whatever the model already
        // holds.
        m_output->listModel()->openQuery([this] { return statements().open(data::Stmt::ShiftsWithSections); });
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
}

} // namespace horalog::ui
