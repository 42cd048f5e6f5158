/*
 * Lists the leave types, one row each from leaveTypeNames(), with a read-only code column and an
 * editable name column in the current texts, and saves every row on request. Each name item keeps
 * its text key in Qt::UserRole, so save() can rewrite that language-file entry, while the code
 * column identifies the row for saveLeaveTypeName.
 */
#include "ui/settings/leavenameswindow.h"

#include "data/dberror.h"
#include "data/languagedb.h"
#include "texts/language.h"
#include "ui/base/gridview.h"
#include "ui/base/messages.h"
#include "ui/base/restart.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace horalog::ui {

TFormUpdate::TFormUpdate(QWidget* parent)
    : TFBaseForm(QStringLiteral("FormUpdate"), 7, parent)
{
    auto* l = new QVBoxLayout(this);
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHeaderData(0, Qt::Horizontal, QStringLiteral("编码"));
    m_model->setHeaderData(1, Qt::Horizontal, QStringLiteral("名称"));
    // The kFieldNameRole header data carries the field names LeaveID and LeaveName beside the
    // visible titles.
    m_model->setHeaderData(0, Qt::Horizontal, QStringLiteral("LeaveID"), ui::kFieldNameRole);
    m_model->setHeaderData(1, Qt::Horizontal, QStringLiteral("LeaveName"), ui::kFieldNameRole);
    for (const data::LeaveTypeName& lt : data::leaveTypeNames()) {
        auto* code = new QStandardItem(lt.code);
        code->setEditable(false);
        auto* name = new QStandardItem(texts::gloRs(lt.textKey));
        name->setData(lt.textKey, Qt::UserRole);
        m_model->appendRow({code, name});
    }
    auto* grid = new ui::GridView(this);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->setModel(m_model);
    grid->setColumnWidth(0, 90);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    l->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(texts::gloRs(QStringLiteral("Save")), this);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* close = new QPushButton(texts::gloRs(QStringLiteral("Close")), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(save);
    buttons->addWidget(close);
    l->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &TFormUpdate::save);
    connect(close, &QPushButton::clicked, this, &TFBaseForm::closeWindow);
    finishSetup();
    resize(380, 420);
}

bool TFormUpdate::save()
{
    if (!mayWrite(access::Right::Save))
        return false;
    bool ok = true;
    const QString language = ui::loginContext().Language;
    try {
        data::Connection& c = ui::factory().connection();
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const QString code = m_model->item(r, 0)->text();
            // Every row is saved, changed or not, and names are trimmed first, so " 事假 " is stored
            // as "事假".
            const QString name = m_model->item(r, 1)->text().trimmed();
            data::saveLeaveTypeName(c, code, name, language);
            // A failed language-file write only clears ok and the loop goes on; a DbError ends the
            // loop at that row and shows its message.
            if (!texts::resources()->writeClientText(m_model->item(r, 1)->data(Qt::UserRole).toString(), name))
                ok = false;
        }
    } catch (const data::DbError& e) {
        ok = false;
        ui::ShowInfo(QString::fromUtf8(e.what()), this);
    }
    // This also runs after a caught DbError, so the restart follows with only the rows before the
    // failing one saved.
    accept();
    ui::RestartApplication(parentWidget());
    return ok;
}

} // namespace horalog::ui
