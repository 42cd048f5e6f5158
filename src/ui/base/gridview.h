#pragma once
// The data grid of the windows (the role of TDBGridEh): a QTableView whose
// columns carry field names, and the layout store that saves and restores
// column order, widths and visibility per window in an INI file.
//
// Layout store format: one section per window (its objectName); for every grid
// of the window and every column position n (0-based, current order) a key
// grid name + "." + n with the value
//     field name + "," + width + "," + column index + "," + "1"|"0" + ","
// A missing key reads as "NoLoad" and leaves that column as designed. Broken
// values are skipped the same way; nothing is reported.

#include <QString>
#include <QTableView>

class QAbstractItemModel;

namespace horalog::settings {
class IniFile;
}

namespace horalog::ui {

// Header role that holds a column's field name ("EMPCAR").
constexpr int kFieldNameRole = Qt::UserRole + 77;

// Sets the field names of a model's columns (header role kFieldNameRole).
void setFieldNames(QAbstractItemModel* model, const QStringList& fields);

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);

    QString fieldName(int logicalColumn) const;
    int columnOfField(const QString& field) const; // -1 when absent

    // Grid routines.
    int visibleColumnCount() const;
    void moveVisibleColumnsToFront();
    // Enter key: the next visible column, or the first visible column of the
    // next row after the last one.
    void advanceToNextVisibleColumn();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

void saveGridLayout(settings::IniFile& file, const QString& section, const QTableView* grid);
void loadGridLayout(const settings::IniFile& file, const QString& section, QTableView* grid);

// Every named grid of a window, under the window's objectName.
bool SaveLayout(const QString& fileName, const QWidget* window);
void LoadLayout(const QString& fileName, QWidget* window);

} // namespace horalog::ui
