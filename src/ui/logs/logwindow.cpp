#include "ui/logs/logwindow.h"

#include "settings/filelog.h"
#include "texts/language.h"
#include "ui/base/gridview.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace horalog::ui {

TFOperLog::TFOperLog(QWidget* parent)
    : TFBaseForm(QStringLiteral("FOperLog"), 0, parent)
{
    setWindowTitle(texts::gloRs(QStringLiteral("OperLog")));
    resize(760, 480);
    auto* l = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* lblDate = new QLabel(texts::gloRs(QStringLiteral("Date")), this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QStringLiteral("dtLog"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto* lblType = new QLabel(texts::gloRs(QStringLiteral("LogType")), this);
    lblType->setObjectName(QStringLiteral("lblLogType"));
    m_types = new QComboBox(this);
    m_types->setObjectName(QStringLiteral("cbLogType"));
    m_types->setMinimumWidth(160);
    top->addWidget(lblDate);
    top->addWidget(m_date);
    top->addSpacing(16);
    top->addWidget(lblType);
    top->addWidget(m_types);
    top->addStretch(1);
    l->addLayout(top);

    m_model = new QStandardItemModel(0, 4, this);
    const QStringList fields
        = {QStringLiteral("LogType"), QStringLiteral("LogTime"), QStringLiteral("LogText"), QStringLiteral("LogUser")};
    const QStringList keys
        = {QStringLiteral("LogType"), QStringLiteral("LogTime"), QStringLiteral("LogText"), QStringLiteral("Operator")};
    for (int c = 0; c < 4; ++c)
        m_model->setHeaderData(c, Qt::Horizontal, texts::gloRs(keys.at(c)));
    setFieldNames(m_model, fields);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterKeyColumn(0);
    m_grid = new GridView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_proxy);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setColumnWidth(0, 80);
    m_grid->setColumnWidth(1, 150);
    m_grid->setColumnWidth(2, 380);
    m_grid->setColumnWidth(3, 76);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(m_grid, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(texts::gloRs(QStringLiteral("Close")), this);
    close->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(close);
    l->addLayout(bottom);

    connect(close, &QPushButton::clicked, this, &TFBaseForm::closeWindow);
    connect(m_types, &QComboBox::textActivated, this, &TFOperLog::filterType);
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (d != m_day)
            loadDay(d);
    });
    finishSetup();
}

void TFOperLog::showEvent(QShowEvent* event)
{
    TFBaseForm::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        const QDate today = QDate::currentDate();
        m_date->blockSignals(true);
        m_date->setDate(today);
        m_date->blockSignals(false);
        loadDay(today);
    }
}

void TFOperLog::loadDay(const QDate& day)
{
    m_loadedOnce = true;
    m_day = day;
    const QString folder = m_appFolder.isEmpty() ? loginContext().AppFolder : m_appFolder;
    const settings::LogDay log = settings::loadLogFile(settings::TFileLog::logFileName(folder, day));
    m_model->removeRows(0, m_model->rowCount());
    for (const settings::LogRecord& r : log.records) {
        QList<QStandardItem*> row;
        row << new QStandardItem(r.logType) << new QStandardItem(r.logTime) << new QStandardItem(r.logText)
            << new QStandardItem(r.logUser);
        m_model->appendRow(row);
    }
    m_types->clear();
    m_types->addItems(log.logTypes);
    const int i = m_types->findText(m_preselected);
    if (i >= 0)
        m_types->setCurrentIndex(i);
    filterType(m_preselected);
}

void TFOperLog::filterType(const QString& logType)
{
    m_proxy->setFilterRegularExpression(
        QRegularExpression(QStringLiteral("^%1$").arg(QRegularExpression::escape(logType.trimmed()))));
    if (m_proxy->rowCount() > 0)
        m_grid->setCurrentIndex(m_proxy->index(m_proxy->rowCount() - 1, 0));
}

int TFOperLog::visibleRows() const
{
    return m_proxy->rowCount();
}

void TFOperLog::showLog(QWidget* parent, const QString& preselectedType)
{
    TFOperLog w(parent);
    w.setPreselectedType(preselectedType);
    w.exec();
}

} // namespace horalog::ui
