/*
 * Builds the button frames of the function windows. Each name passed in becomes a QAction, with an
 * icon and a caption from the language texts, and a QToolButton that the action drives. Both are
 * kept in name-keyed tables, and the names are also kept in the order they were added. A navigator
 * frame first adds four row-moving buttons that call moveCurrentRow on the grid set later with
 * setNavigatedGrid. The four TFrameBtn classes differ only in the frame name, the navigator flag
 * and the list of names they pass.
 */
#include "ui/base/buttonframes.h"

#include "texts/language.h"
#include "ui/base/icons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QTableView>
#include <QToolButton>

namespace horalog::ui {

namespace {

// Turns a button name into the key of its caption in the language texts. A name missing from the
// table gives an empty key, because QHash::value returns a default-constructed QString.
QString captionKey(const QString& name)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("AddBtn"), QStringLiteral("Add")},
        {QStringLiteral("UpdateBtn"), QStringLiteral("Modify")},
        {QStringLiteral("DelBtn"), QStringLiteral("Del")},
        {QStringLiteral("CancelBtn"), QStringLiteral("Cancel")},
        {QStringLiteral("SaveBtn"), QStringLiteral("Save")},
        {QStringLiteral("RefreshBtn"), QStringLiteral("Refresh")},
        {QStringLiteral("FindBtn"), QStringLiteral("Find")},
        {QStringLiteral("PrintBtn"), QStringLiteral("Print")},
        {QStringLiteral("ExportBtn"), QStringLiteral("Export")},
        {QStringLiteral("CloseBtn"), QStringLiteral("Close")},
        {QStringLiteral("First"), QStringLiteral("Top")},
        {QStringLiteral("Prior"), QStringLiteral("Up")},
        {QStringLiteral("Next"), QStringLiteral("Down")},
        {QStringLiteral("Last"), QStringLiteral("Bottom")},
    };
    return keys.value(name);
}

} // namespace

ButtonFrame::ButtonFrame(const QString& frameName, bool navigator, const QStringList& names, QWidget* parent)
    : QFrame(parent)
    , m_layout(new QHBoxLayout(this))
{
    setObjectName(frameName);
    setFrameShape(QFrame::NoFrame);
    m_layout->setContentsMargins(4, 2, 4, 2);
    m_layout->setSpacing(2);
    // The navigator buttons must be added before they are connected: until addButton has inserted
    // a name, m_actions.value returns nullptr for it.
    if (navigator) {
        for (const QString& n :
            {QStringLiteral("First"), QStringLiteral("Prior"), QStringLiteral("Next"), QStringLiteral("Last")})
            addButton(n, {});
        m_layout->addSpacing(8);
        // The numbers 0 to 3 are the codes of moveCurrentRow. m_grid is read only when the button
        // is clicked, so setNavigatedGrid may be called after construction.
        connect(m_actions.value(QStringLiteral("First")), &QAction::triggered, this, [this] { move(0); });
        connect(m_actions.value(QStringLiteral("Prior")), &QAction::triggered, this, [this] { move(1); });
        connect(m_actions.value(QStringLiteral("Next")), &QAction::triggered, this, [this] { move(2); });
        connect(m_actions.value(QStringLiteral("Last")), &QAction::triggered, this, [this] { move(3); });
    }
    for (const QString& n : names)
        addButton(n, {});
    // The stretch at the end keeps the buttons packed at the left edge.
    m_layout->addStretch(1);
}

void ButtonFrame::addButton(const QString& name, const QString&)
{
    // The action is parented to the frame, so it is deleted with the frame. Its caption is the
    // language text of captionKey(name).
    auto* a = new QAction(frameIcon(name), texts::gloRs(captionKey(name)), this);
    // The action and the button carry the same object name, so a lookup by name reaches either
    // one.
    a->setObjectName(name);
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setIconSize(QSize(22, 22));
    b->setMinimumSize(60, 44);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_layout->addWidget(b);
    // If a name is passed twice, the later entry replaces the earlier one in both tables, while
    // m_order lists the name twice.
    m_actions.insert(name, a);
    m_buttons.insert(name, b);
    m_order << name;
}

QAction* ButtonFrame::action(const QString& name) const
{
    // A linear scan that ignores letter case: "findbtn" finds the "FindBtn" action.
    return findIgnoringCase(m_actions, name);
}

QToolButton* ButtonFrame::button(const QString& name) const
{
    return findIgnoringCase(m_buttons, name);
}

void ButtonFrame::move(int how)
{
    moveCurrentRow(m_grid, how);
}

void moveCurrentRow(QTableView* grid, int how)
{
    // Nothing happens when there is no grid, no model or no rows. This also guards the rows - 1
    // below, which would be -1 on an empty model.
    if (!grid || !grid->model() || grid->model()->rowCount() == 0)
        return;
    const int rows = grid->model()->rowCount();
    const QModelIndex cur = grid->currentIndex();
    // Without a current index the move starts from row 0, column 0, so "Next" on a fresh grid
    // lands on row 1. The column of the current cell is kept.
    int row = cur.isValid() ? cur.row() : 0;
    const int col = cur.isValid() ? cur.column() : 0;
    switch (how) {
    case 0:
        row = 0;
        break;
    case 1:
        // The result is clamped to the model's rows. With 5 rows, "Prior" on row 0 stays on row 0
        // and "Next" on row 4 stays on row 4.
        row = qMax(0, row - 1);
        break;
    case 2:
        row = qMin(rows - 1, row + 1);
        break;
    default:
        row = rows - 1;
        break;
    }
    grid->setCurrentIndex(grid->model()->index(row, col));
}

// A frame with no navigator and seven buttons; the three frames below differ only in their list of
// buttons and the navigator flag.
TFrameBtn1::TFrameBtn1(QWidget* parent)
    : ButtonFrame(QStringLiteral("FrameBtn1"), false,
        {QStringLiteral("AddBtn"), QStringLiteral("UpdateBtn"), QStringLiteral("DelBtn"), QStringLiteral("SaveBtn"),
            QStringLiteral("PrintBtn"), QStringLiteral("ExportBtn"), QStringLiteral("CloseBtn")},
        parent)
{
}

TFrameBtn2::TFrameBtn2(QWidget* parent)
    : ButtonFrame(QStringLiteral("FrameBtn2"), false,
        {QStringLiteral("AddBtn"), QStringLiteral("UpdateBtn"), QStringLiteral("DelBtn"), QStringLiteral("CancelBtn"),
            QStringLiteral("SaveBtn"), QStringLiteral("RefreshBtn"), QStringLiteral("FindBtn"),
            QStringLiteral("PrintBtn"), QStringLiteral("ExportBtn"), QStringLiteral("CloseBtn")},
        parent)
{
}

TFrameBtn3::TFrameBtn3(QWidget* parent)
    : ButtonFrame(QStringLiteral("FrameBtn3"), true,
        {QStringLiteral("FindBtn"), QStringLiteral("PrintBtn"), QStringLiteral("ExportBtn"),
            QStringLiteral("CloseBtn")},
        parent)
{
}

TFrameBtn4::TFrameBtn4(QWidget* parent)
    : ButtonFrame(QStringLiteral("FrameBtn4"), true,
        {QStringLiteral("RefreshBtn"), QStringLiteral("FindBtn"), QStringLiteral("PrintBtn"),
            QStringLiteral("ExportBtn"), QStringLiteral("CloseBtn")},
        parent)
{
}

} // namespace horalog::ui
