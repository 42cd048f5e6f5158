#pragma once
// TFormDayRepUpdate ("考勤日报表编辑"): the daily report in which the
// operator corrects a day: the shift code (DAYCLA) and the six in/out times
// (DAYIN1 .. DAYOU3) may be typed over, nothing else. Times are typed as four
// digits HHMM ("0805" shows 08:05); anything else is refused with the
// message file's "TimeFormatNotValid", a shift code must name a shift. Each
// changed cell is kept in the window, marked, until "保存": the save turns
// the edits into schedule and punch changes and evaluates every touched day
// again as a new analysis would (on a worker thread, behind the progress
// window), then queries the rows again. A re-query with unsaved edits asks
// whether to save them or to drop them. Editing needs the rights group's
// add, modify and delete characters and its save character; saving needs
// the save character.
//
// Everything of the daily report stays: date range, quick and tree filters,
// search, print, export, columns, and the explain pane under the grid that
// follows the current row.

#include "ui/reports/dailyreportwindow.h"

#include <QDate>
#include <QHash>
#include <QPersistentModelIndex>
#include <QVector>

class QLineEdit;
class QPushButton;

namespace horalog::ui {

class TFormDayRepUpdate : public TFormDayRep {
    Q_OBJECT
public:
    explicit TFormDayRepUpdate(QWidget* parent = nullptr);
    ~TFormDayRepUpdate() override;

    // One changed cell, kept until the save.
    struct CellEdit {
        QString employee; // DAYEMP
        QDate day; // DAYDAT
        QString field; // DAYCLA, DAYIN1 .. DAYOU3
        QString oldText; // as the cell showed it ("08:12(3)")
        QString newText; // the shift code, "hh:mm", or empty
    };

    // Whether cells may be edited at all (rights) and which columns may.
    bool editingAllowed() const;
    bool isEditableField(const QString& field) const;

    // Posts a typed value into a cell of a shown row, as the grid's editor
    // does: false when it is refused (the operator has been told why) or
    // the cell may not be edited.
    bool editCell(int row, const QString& field, const QString& typed);
    // Opens the grid's editor on a cell (what a double click, F2 or typing
    // does); the editor, or null when the cell may not be edited.
    QLineEdit* beginEdit(const QModelIndex& index, const QString& typed = {});
    QLineEdit* currentEditor() const { return m_editor; }

    QVector<CellEdit> pendingEdits() const;
    bool hasPendingEdits() const { return !m_edits.isEmpty(); }
    // The typed text of an edited cell; a null QString when not edited.
    QString editedText(int row, int column) const;

    // "保存": applies the edits and evaluates the touched days again; false
    // when refused (rights, a bad edit) or failed, the edits then kept.
    bool save();
    void discardEdits();

    QAction* saveAction() const { return m_saveAction; }
    QPushButton* saveButton() const { return m_saveButton; }

protected:
    bool confirmRequery() override;
    void afterRequery() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QString key(const QString& employee, const QDate& day, const QString& field);
    QString cellKey(int row, int column) const;
    bool saveEdits(bool requeryAfter);
    bool postEditor();
    void closeEditor();
    void loadShiftCodes();
    void updateSaveEnabled();

    QHash<QString, CellEdit> m_edits; // by employee, day and field
    QStringList m_editOrder; // the keys in the order the cells were edited
    QStringList m_shiftCodes; // CLASID of every shift
    QAction* m_saveAction = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLineEdit* m_editor = nullptr;
    QPersistentModelIndex m_editing;
    bool m_saving = false;
};

} // namespace horalog::ui
