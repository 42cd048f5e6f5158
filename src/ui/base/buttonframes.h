#pragma once
// The four button frames of the function windows: a row of 60 x 40 tool
// buttons, picture above the caption. Each button is driven by a QAction of
// the same name ("AddBtn", ...), so that rights and language texts reach
// both by name; the window connects to the actions.
//
//   TFrameBtn1  AddBtn UpdateBtn DelBtn SaveBtn PrintBtn ExportBtn CloseBtn
//   TFrameBtn2  AddBtn UpdateBtn DelBtn CancelBtn SaveBtn RefreshBtn FindBtn
//               PrintBtn ExportBtn CloseBtn
//   TFrameBtn3  navigator, FindBtn PrintBtn ExportBtn CloseBtn
//   TFrameBtn4  navigator, RefreshBtn FindBtn PrintBtn ExportBtn CloseBtn
// The navigator moves the current row of a grid given with setNavigatedGrid().

#include <QFrame>
#include <QHash>
#include <QStringList>

class QAction;
class QHBoxLayout;
class QTableView;
class QToolButton;

namespace horalog::ui {

// The entry of a name-keyed table whose key equals `name` ignoring letter
// case (rights and texts name buttons in any case); nullptr when none does.
template <class T> T* findIgnoringCase(const QHash<QString, T*>& table, const QString& name)
{
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return nullptr;
}

// Moves the grid's current row: 0 first, 1 previous, 2 next, otherwise last
// (of the rows the model holds). Nothing happens on an empty grid.
void moveCurrentRow(QTableView* grid, int how);

class ButtonFrame : public QFrame {
    Q_OBJECT
public:
    QAction* action(const QString& name) const; // nullptr when the frame has none
    QToolButton* button(const QString& name) const;
    QStringList buttonNames() const { return m_order; }
    void setNavigatedGrid(QTableView* grid) { m_grid = grid; }

protected:
    ButtonFrame(const QString& frameName, bool navigator, const QStringList& names, QWidget* parent);

private:
    void addButton(const QString& name, const QString& builtInCaption);
    void move(int how);

    QHBoxLayout* m_layout;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QToolButton*> m_buttons;
    QStringList m_order;
    QTableView* m_grid = nullptr;
};

class TFrameBtn1 : public ButtonFrame {
    Q_OBJECT
public:
    explicit TFrameBtn1(QWidget* parent = nullptr);
};
class TFrameBtn2 : public ButtonFrame {
    Q_OBJECT
public:
    explicit TFrameBtn2(QWidget* parent = nullptr);
};
class TFrameBtn3 : public ButtonFrame {
    Q_OBJECT
public:
    explicit TFrameBtn3(QWidget* parent = nullptr);
};
class TFrameBtn4 : public ButtonFrame {
    Q_OBJECT
public:
    explicit TFrameBtn4(QWidget* parent = nullptr);
};

} // namespace horalog::ui
