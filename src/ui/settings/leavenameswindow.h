#pragma once
// TFormUpdate ("请假类别设定"): renames the eleven leave types. Saving writes
// each name into BASE, into the statistic item DAYC + digits and into the
// language file, then restarts the program so that every window shows the
// new names. Saving needs the save right of rights group 7.

#include "ui/base/basewindows.h"

class QStandardItemModel;

namespace horalog::ui {

class TFormUpdate : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFormUpdate(QWidget* parent = nullptr);

    QStandardItemModel* model() const { return m_model; }
    // "保存": false when something could not be written (the restart follows
    // all the same).
    bool save();

private:
    QStandardItemModel* m_model;
};

} // namespace horalog::ui
