#pragma once
// The data grid of the windows (the role of TDBGridEh): a QTableView whose
// columns carry field names, and the layout store that saves and restores
// column order, widths and visibility per window in an INI file.
//
// A list window declares its columns once with setColumns() (see
// listcolumn.h) and gets a ListModel behind the grid; the grid then offers
// what every list has: two-level titles "upper|lower", a click on a title
// sorts by it (ascending, then descending), a click on the tick column's
// title "选" marks or unmarks every row, a footer row with the sums of the
// columns that ask for one, frozen columns at the left, alternating row
// colours. Search, column chooser, export and print work on it (gridactions.h).
//
// Layout store format: one section per window (its objectName); for every grid
// of the window and every column position n (0-based, current order) a key
// grid name + "." + n with the value
//     field name + "," + width + "," + column index + "," + "1"|"0" + ","
// and for a GridView the key grid name + ".Options" with its general settings
//     footer "1"|"0" + "," + frozen columns + "," + alternating colours "1"|"0"
//     + "," + sort marks "1"|"0" + ","
// A missing key reads as "NoLoad" and leaves that column as designed. Broken
// values are skipped the same way; nothing is reported.

#include "ui/base/listcolumn.h"

#include <QString>
#include <QTableView>
#include <QVector>

class QAbstractItemModel;

namespace horalog::settings {
class IniFile;
}

namespace horalog::ui {

class GridHeader;
class ListModel;

// Header role that holds a column's field name ("EMPCAR").
constexpr int kFieldNameRole = Qt::UserRole + 77;

// Sets the field names of a model's columns (header role kFieldNameRole).
void setFieldNames(QAbstractItemModel* model, const QStringList& fields);

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    // The columns of a list: makes a ListModel of them (owned by the grid),
    // shows it with the declared widths and visibility, and answers it.
    ListModel* setColumns(QVector<ListColumn> columns);
    // The grid's model when it is a ListModel, else null.
    ListModel* listModel() const;
    // A column's description: the list model's, or one made from the header
    // (field name, title, width, a text column) for any other model.
    ListColumn listColumn(int logicalColumn) const;
    // The shown columns, left to right (logical indexes).
    QVector<int> visibleColumns() const;

    QString fieldName(int logicalColumn) const;
    int columnOfField(const QString& field) const; // -1 when absent

    // Grid routines.
    int visibleColumnCount() const;
    void moveVisibleColumnsToFront();
    // Enter key: the next visible column, or the first visible column of the
    // next row after the last one.
    void advanceToNextVisibleColumn();

    // General settings: the column chooser edits them, the layout store keeps
    // them.
    struct Options {
        bool footer = true; // the footer row with the sums
        int frozenColumns = 0; // shown columns kept at the left when scrolling
        bool alternatingColors = true; // odd and even rows in two colours
        bool sortMarks = true; // a click on a title sorts and marks the title
        bool operator==(const Options&) const = default;
    };
    Options options() const;
    void setOptions(const Options& options);
    void setFooterVisible(bool on);
    // Whether the footer row shows: switched on and some column sums.
    bool footerShown() const;
    int frozenColumns() const { return m_frozenCount; }
    void setFrozenColumns(int count);
    bool sortMarks() const { return m_sortMarks; }
    void setSortMarks(bool on);

    // The footer text of a column: its sum over every row, formatted; empty
    // for columns without a sum; "…" while the rest of a long list is read.
    QString footerText(int logicalColumn) const;
    QWidget* footerWidget() const;
    QTableView* frozenView() const;

    // What a click on a column title does: the tick column marks all rows,
    // then unmarks all; any other column sorts, ascending first, descending
    // when it was ascending. Nothing happens without sort marks.
    void clickTitle(int logicalColumn);
    GridHeader* gridHeader() const { return m_header; }

    void setModel(QAbstractItemModel* model) override;

signals:
    // Rows were added to or removed from the tick marks.
    void marksChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void connectModel();
    void updateFooter();
    void updateFrozen();
    void placeOverlays();
    void reportLoadFailure(const QString& message);

    GridHeader* m_header;
    class Footer;
    Footer* m_footer;
    QTableView* m_frozen = nullptr;
    ListModel* m_ownModel = nullptr;
    bool m_footerOn = true;
    int m_frozenCount = 0;
    bool m_sortMarks = true;
    int m_sortColumn = -1; // for models other than ListModel
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_inGeometry = false;
};

void saveGridLayout(settings::IniFile& file, const QString& section, const QTableView* grid);
void loadGridLayout(const settings::IniFile& file, const QString& section, QTableView* grid);

// Every named grid of a window, under the window's objectName.
bool SaveLayout(const QString& fileName, const QWidget* window);
void LoadLayout(const QString& fileName, QWidget* window);

} // namespace horalog::ui
