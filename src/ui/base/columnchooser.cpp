/*
 * Implements the column chooser dialog. The constructor lists the grid's columns in their current
 * on-screen order; each item stores its logical column index under Qt::UserRole and is ticked when
 * the column is shown. The move buttons reorder the items through moveCurrent. Save calls apply,
 * which hides or shows each column, moves it to its list position and writes the four grid
 * options, and then accepts. ChooseColumns runs the dialog modally and reports whether it was
 * accepted.
 */
#include "ui/base/columnchooser.h"

#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/gridview.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

// Shorthand that turns a Latin-1 text key into its language text.
QString gl(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

} // namespace

TFrmColSelect::TFrmColSelect(GridView* grid, QWidget* parent)
    : QDialog(parent)
    , m_grid(grid)
{
    setObjectName(QStringLiteral("FrmColSelect"));
    setWindowTitle(QStringLiteral("表格设置"));
    auto* outer = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbColumns"));
    m_list->setMinimumSize(240, 260);
    middle->addWidget(m_list, 1);

    auto* moves = new QVBoxLayout;
    // The three arrays are read with the same index. The index is also passed to moveCurrent, so
    // the order of the buttons fixes their codes 0 to 3.
    const char* names[4] = {"btnTop", "btnUp", "btnDown", "btnBottom"};
    const char* captions[4] = {"顶", "上", "下", "底"};
    const char* hints[4] = {"MoveTopHint", "MoveUpHint", "MoveDownHint", "MoveBottomHint"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(captions[i]), this);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setToolTip(gl(hints[i]));
        // A move button is never the auto-default, so Enter reaches Save, which is set as the
        // default button below.
        b->setAutoDefault(false);
        moves->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] { moveCurrent(i); });
    }
    moves->addStretch(1);
    middle->addLayout(moves);
    outer->addLayout(middle, 1);

    auto* params = new QGroupBox(gl("GridParams"), this);
    params->setObjectName(QStringLiteral("gbGridParams"));
    auto* pl = new QFormLayout(params);
    m_footer = new QCheckBox(gl("ShowFooter"), params);
    m_footer->setObjectName(QStringLiteral("ckFooter"));
    m_frozen = new QSpinBox(params);
    m_frozen->setObjectName(QStringLiteral("seFrozenCols"));
    m_alternate = new QCheckBox(gl("AlternateRowColor"), params);
    m_alternate->setObjectName(QStringLiteral("ckAlternate"));
    m_sortMarks = new QCheckBox(gl("SortByTitle"), params);
    m_sortMarks->setObjectName(QStringLiteral("ckSortMarks"));
    pl->addRow(m_footer);
    pl->addRow(gl("FrozenColumns"), m_frozen);
    pl->addRow(m_alternate);
    pl->addRow(m_sortMarks);
    outer->addWidget(params);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(gl("Save"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    save->setDefault(true);
    auto* cancel = new QPushButton(gl("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    // apply runs before accept, so the grid has already changed when exec returns
    // QDialog::Accepted.
    connect(save, &QPushButton::clicked, this, [this] {
        apply();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Without a grid or a model the list stays empty and the settings keep their widget defaults.
    // apply then returns without doing anything.
    if (m_grid && m_grid->model()) {
        const QHeaderView* h = m_grid->horizontalHeader();
        // The loop walks the visual positions, so the list matches the order on screen. Storing
        // the logical index lets apply find the same column again after the entries have been
        // moved.
        for (int visual = 0; visual < h->count(); ++visual) {
            const int logical = h->logicalIndex(visual);
            const ListColumn c = m_grid->listColumn(logical);
            QString title = m_grid->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
            // A '|' in a header title is shown as a space in the list entry.
            title.replace(QLatin1Char('|'), QLatin1Char(' '));
            auto* item = new QListWidgetItem(title + QLatin1Char('[') + c.field + QLatin1Char(']'), m_list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(m_grid->isColumnHidden(logical) ? Qt::Unchecked : Qt::Checked);
            item->setData(Qt::UserRole, logical);
        }
        const GridView::Options o = m_grid->options();
        m_footer->setChecked(o.footer);
        // The range must be set before the value, or the value would be clamped to the old range.
        // With 6 columns the range is 0..5, so a stored value of 8 becomes 5. qMax keeps the upper
        // bound at 0 when the model has no columns.
        m_frozen->setRange(0, qMax(0, m_grid->model()->columnCount() - 1));
        m_frozen->setValue(o.frozenColumns);
        m_alternate->setChecked(o.alternatingColors);
        m_sortMarks->setChecked(o.sortMarks);
        if (m_list->count() > 0)
            m_list->setCurrentRow(0);
    }
    ApplyTexts(this);
}

void TFrmColSelect::moveCurrent(int how)
{
    // currentRow is -1 when no entry is chosen.
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    int to = row;
    switch (how) {
    case 0:
        to = 0;
        break;
    case 1:
        to = qMax(0, row - 1);
        break;
    case 2:
        to = qMin(m_list->count() - 1, row + 1);
        break;
    default:
        to = m_list->count() - 1;
        break;
    }
    // An entry already at its target, such as "上" on the first row, is left in place.
    if (to == row)
        return;
    // The item is taken out first and then inserted at the target. For A B C with B chosen, "下"
    // gives to = 2: taking B leaves A C, and inserting at 2 gives A C B.
    QListWidgetItem* item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    // The moved entry stays chosen, so repeated clicks keep moving the same entry.
    m_list->setCurrentRow(to);
}

void TFrmColSelect::apply()
{
    if (!m_grid || !m_grid->model())
        return;
    QHeaderView* h = m_grid->horizontalHeader();
    // List position i becomes visual position i. Working from the first position onward, the
    // positions before i already hold their columns, so the column being moved always sits at i or
    // later.
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        const int logical = item->data(Qt::UserRole).toInt();
        const bool shown = item->checkState() == Qt::Checked;
        // A column that is shown again but has no width gets the header's default width, so it
        // does not stay invisible.
        if (shown && m_grid->columnWidth(logical) <= 0)
            h->resizeSection(logical, h->defaultSectionSize());
        m_grid->setColumnHidden(logical, !shown);
        h->moveSection(h->visualIndex(logical), i);
    }
    // The options are built fresh from the four controls. Any field of Options not set here keeps
    // its default.
    GridView::Options o;
    o.footer = m_footer->isChecked();
    o.frozenColumns = m_frozen->value();
    o.alternatingColors = m_alternate->isChecked();
    o.sortMarks = m_sortMarks->isChecked();
    m_grid->setOptions(o);
}

bool ChooseColumns(GridView* grid, QWidget* parent)
{
    if (!grid || !grid->model())
        return false;
    // The dialog's parent falls back to the grid's top-level window.
    TFrmColSelect w(grid, parent ? parent : grid->window());
    return w.exec() == QDialog::Accepted;
}

} // namespace horalog::ui
