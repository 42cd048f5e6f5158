/*
 * Builds the batch modify window and applies one chosen field to the checked employees. The
 * constructor puts the search bar over the person tree on the left and, on the right, one group
 * per BatchField with its input and a save button stored in m_saves at the field's integer value;
 * each save calls apply with its field. The combo boxes are filled from the shared connection
 * behind an empty first entry, and the tree is built for the login period. apply reads the chosen
 * key or date, answers -1 for an empty value, and otherwise runs personnel::batchModify on the
 * checked ids behind the progress window.
 */
#include "ui/personnel/batchmodifywindow.h"

#include "data/employeetables.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"
#include "ui/base/progressform.h"
#include "ui/personnel/employeeselect.h"
#include "ui/personnel/persontreeview.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// The first entry has empty text and empty data, so a box left on it gives apply an empty value
// and the save does nothing; every other entry shows the name and carries the key.
void fillBox(QComboBox* box, const data::KeyNames& rows)
{
    box->clear();
    box->addItem(QString(), QString());
    for (const auto& [key, name] : rows)
        box->addItem(QString::fromStdString(name), QString::fromStdString(key));
}

} // namespace

TFEmplBatchModify::TFEmplBatchModify(QWidget* parent)
    : TFBaseForm(QStringLiteral("FEmplBatchModify"), 11, parent)
{
    setWindowTitle(t("FEmplBatchModify"));
    resize(760, 520);
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    m_search = new TframeEmplSelect(this);
    m_tree = new PersonTreeView(this);
    m_tree->setObjectName(QStringLiteral("VtEmplList"));
    m_tree->setShowEntryDate(true);
    m_search->setTree(m_tree);
    markRightsExempt(m_search);
    markRightsExempt(m_tree);
    left->addWidget(m_search);
    left->addWidget(m_tree, 1);
    outer->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    struct Setting {
        personnel::BatchField field;
        const char* name;
        const char* textKey;
    };
    // The four settings in display order; each field's integer value indexes the four-slot
    // m_saves.
    const Setting settings[] = {
        {personnel::BatchField::Department, "cbDept", "BatchDeptBox"},
        {personnel::BatchField::Shift, "cbClass", "EmplShift"},
        {personnel::BatchField::Rule, "cbRule", "EMPATT"},
        {personnel::BatchField::EntryDate, "dtEntry", "BatchEntryDate"},
    };
    for (const Setting& s : settings) {
        auto* box = new QGroupBox(t(s.textKey), this);
        box->setObjectName(QStringLiteral("gb") + QString::fromLatin1(s.name));
        auto* row = new QHBoxLayout(box);
        QWidget* input = nullptr;
        // The entry date gets a date edit starting today; each other field gets a combo box,
        // assigned to the member of that field, with m_rule taking the remaining case.
        if (s.field == personnel::BatchField::EntryDate) {
            m_entry = new QDateEdit(QDate::currentDate(), box);
            m_entry->setCalendarPopup(true);
            m_entry->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            input = m_entry;
        } else {
            auto* combo = new QComboBox(box);
            combo->setMinimumWidth(150);
            (s.field == personnel::BatchField::Department     ? m_department
                    : s.field == personnel::BatchField::Shift ? m_shift
                                                              : m_rule)
                = combo;
            input = combo;
        }
        input->setObjectName(QString::fromLatin1(s.name));
        auto* save = new QPushButton(t("Save"), box);
        save->setObjectName(QStringLiteral("btnSave") + QString::fromLatin1(s.name));
        save->setAutoDefault(false);
        m_saves[static_cast<int>(s.field)] = save;
        row->addWidget(input, 1);
        row->addWidget(save);
        right->addWidget(box);
        // The field is copied so the lambda captures a value and not the loop's reference into the
        // array.
        const personnel::BatchField field = s.field;
        connect(save, &QPushButton::clicked, this, [this, field] { apply(field); });
    }
    right->addStretch(1);
    auto* close = new QPushButton(t("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    right->addWidget(close, 0, Qt::AlignRight);
    outer->addLayout(right, 2);

    // A database error while filling is shown and the window still opens, with the boxes and tree
    // filled as far as they got.
    try {
        data::Connection& db = factory().connection();
        fillBox(m_department, data::departmentNames(db));
        fillBox(m_shift, data::shiftNames(db));
        fillBox(m_rule, data::ruleNames(db));
        TVtHelper::BuildPersonTree(m_tree, db, loginContext().Period);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    finishSetup();
    // Every save writes employee rows: the change right of the group.
    const bool change = mayWrite(access::Right::Modify);
    // All four saves share the one right; apply checks it again itself.
    for (QPushButton* b : m_saves)
        b->setEnabled(change);
}

// The field's integer value indexes m_saves directly, without a range check.
QPushButton* TFEmplBatchModify::saveButton(personnel::BatchField field) const
{
    return m_saves[static_cast<int>(field)];
}

// Without the modify right, or with an empty value, nothing is written and -1 is returned. The
// combo boxes give the key stored as item data, the date edit its ISO text such as "2024-03-01",
// and an invalid date gives nothing.
qint64 TFEmplBatchModify::apply(personnel::BatchField field)
{
    if (!mayWrite(access::Right::Modify))
        return -1;
    QString value;
    switch (field) {
    case personnel::BatchField::Department:
        value = m_department->currentData().toString();
        break;
    case personnel::BatchField::Shift:
        value = m_shift->currentData().toString();
        break;
    case personnel::BatchField::Rule:
        value = m_rule->currentData().toString();
        break;
    case personnel::BatchField::EntryDate:
        value = m_entry->date().isValid() ? m_entry->date().toString(Qt::ISODate) : QString();
        break;
    }
    if (value.isEmpty())
        return -1;
    // The ids are the tree's checked employees, passed to batchModify as they are.
    const QStringList ids = m_tree->checkedEmployeeIds();
    // The progress range is the tree's size with a floor of 1, so an empty tree still gives a
    // range of 1; the bar is only filled once batchModify has returned.
    TProgressForm::ShowProgress(t("EmplBatchModifying"), qMax(1, m_tree->tree().size()), this);
    qint64 changed = -1;
    try {
        changed = personnel::batchModify(factory().connection(), loginContext().Period, ids, field, value);
        TProgressForm::UpdateProgress(qMax(1, m_tree->tree().size()));
    } catch (const data::DbError& e) {
        TProgressForm::HideProgress();
        ShowInfo(readErrorText(e), this);
        return -1;
    }
    TProgressForm::HideProgress();
    return changed;
}

} // namespace horalog::ui
