/*
 * Shows one day's operation log from the application folder in a grid, filtered by log type and an
 * optional search condition. loadDay reads the day's file, refills the type box and applies the
 * preselected type. filterType and applySearch each set one filter, and both end in showRows,
 * which rebuilds the grid from the records held in memory. The first load waits for the window to
 * be shown, so a type preselected after construction is still used. showLog runs the window
 * modally.
 */
#include "ui/logs/logwindow.h"

#include "texts/language.h"
#include "ui/base/gridactions.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/searchcondition.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

// The field names of the four columns; showRows builds each row in this order and maps search
// fields to cells by their index here.
const QStringList kFields
    = {QStringLiteral("LogType"), QStringLiteral("LogTime"), QStringLiteral("LogText"), QStringLiteral("LogUser")};

} // namespace

TFOperLog::TFOperLog(QWidget* parent)
    : TFBaseForm(QStringLiteral("FOperLog"), 0, parent)
{
    setWindowTitle(texts::gloRs(QStringLiteral("OperLog")));
    resize(800, 500);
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

    m_grid = new GridView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_model = m_grid->setColumns({
        ListColumn(kFields.at(0), texts::gloRs(QStringLiteral("LogType")), 80),
        ListColumn(kFields.at(1), texts::gloRs(QStringLiteral("LogTime")), 150).ofType(FieldType::DateTime),
        ListColumn(kFields.at(2), texts::gloRs(QStringLiteral("LogText")), 380),
        ListColumn(kFields.at(3), texts::gloRs(QStringLiteral("Operator")), 76),
    });
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(m_grid, 1);

    m_actions = new GridActions(m_grid, this);
    m_actions->title = texts::gloRs(QStringLiteral("OperLog"));
    // Built each time it is asked for, so it names the day and type shown at that moment.
    m_actions->subtitle = [this] {
        QString s
            = texts::gloRs(QStringLiteral("Date")) + QStringLiteral(":") + m_day.toString(QStringLiteral("yyyy-MM-dd"));
        if (!m_type.isEmpty())
            s += QStringLiteral("  ") + texts::gloRs(QStringLiteral("LogType")) + QStringLiteral(":") + m_type;
        return s;
    };
    m_actions->onSearch = [this](const data::Condition& c) { applySearch(c); };
    // A new column choice is written to the window's layout file.
    m_actions->afterColumnsChosen = [this] { SaveLayout(layoutFile(), this); };
    m_actions->addColumnsAction(QKeySequence(QStringLiteral("Ctrl+A")));

    auto* bottom = new QHBoxLayout;
    struct Button {
        const char* name;
        const char* key;
        std::function<void()> run;
    };
    const Button buttons[] = {
        {"btnFind", "Find", [this] { m_actions->search(); }},
        {"btnColumns", "SetColumns", [this] { m_actions->chooseColumns(); }},
        {"btnPrint", "Print", [this] { m_actions->print(); }},
        {"btnExport", "Export", [this] { m_actions->exportToSpreadsheet(); }},
    };
    for (const Button& b : buttons) {
        auto* p = new QPushButton(texts::gloRs(QString::fromLatin1(b.key)), this);
        p->setObjectName(QString::fromLatin1(b.name));
        // Auto-default is off so pressing Enter does not trigger whichever button had focus.
        p->setAutoDefault(false);
        bottom->addWidget(p);
        // connect copies the std::function, so the local button array may go out of scope.
        connect(p, &QPushButton::clicked, this, b.run);
    }
    bottom->addStretch(1);
    auto* close = new QPushButton(texts::gloRs(QStringLiteral("Close")), this);
    close->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(close);
    l->addLayout(bottom);

    connect(close, &QPushButton::clicked, this, &TFBaseForm::closeWindow);
    connect(m_types, &QComboBox::activated, this,
        [this](int index) { filterType(index <= 0 ? QString() : m_types->itemText(index)); });
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // On the first show m_day is still a null date, which is why showEvent blocks signals
        // instead of relying on this check.
        if (d != m_day)
            loadDay(d);
    });
    finishSetup();
}

void TFOperLog::showEvent(QShowEvent* event)
{
    TFBaseForm::showEvent(event);
    // Only the first show loads; later shows keep the day, the type and the search.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        const QDate today = QDate::currentDate();
        // Without the block, dateChanged would call loadDay, and the line after this would load
        // the same day a second time.
        m_date->blockSignals(true);
        m_date->setDate(today);
        m_date->blockSignals(false);
        loadDay(today);
    }
}

void TFOperLog::loadDay(const QDate& day)
{
    // Set here as well, so a load made before the first show keeps showEvent from loading again.
    m_loadedOnce = true;
    m_day = day;
    // A new day drops the previous search condition.
    m_search = {};
    // A folder set on the window overrides the login's folder.
    const QString folder = m_appFolder.isEmpty() ? loginContext().AppFolder : m_appFolder;
    const settings::LogDay log = settings::loadLogFile(settings::TFileLog::logFileName(folder, day));
    m_records = log.records;
    m_types->clear();
    m_types->addItem(texts::gloRs(QStringLiteral("AllLogTypes")));
    m_types->addItems(log.logTypes);
    // The preselected type is looked up trimmed; i > 0 excludes both the all-types item at 0 and a
    // miss at -1. With "Login" at index 2 the box moves to 2 and filters; if it is absent, all
    // types show.
    const int i = m_preselected.trimmed().isEmpty() ? -1 : m_types->findText(m_preselected.trimmed());
    m_types->setCurrentIndex(i > 0 ? i : 0);
    filterType(i > 0 ? m_preselected : QString());
}

void TFOperLog::filterType(const QString& logType)
{
    const QString t = logType.trimmed();
    // Passing the all-types text by name clears the filter as well.
    m_type = t == texts::gloRs(QStringLiteral("AllLogTypes")) ? QString() : t;
    const int i = m_type.isEmpty() ? 0 : m_types->findText(m_type);
    // Keeps the box in step when the type comes from code; a type missing from the box (-1) leaves
    // the box as it is.
    if (i >= 0 && m_types->currentIndex() != i)
        m_types->setCurrentIndex(i);
    showRows();
}

void TFOperLog::applySearch(const data::Condition& condition)
{
    m_search = condition;
    showRows();
}

void TFOperLog::showRows()
{
    QVector<QStringList> rows;
    for (const settings::LogRecord& r : m_records) {
        // Types are compared trimmed, the same way filterType trims them.
        if (!m_type.isEmpty() && r.logType.trimmed() != m_type)
            continue;
        const QStringList row{r.logType, r.logTime, r.logText, r.logUser};
        if (!m_search.empty() && !conditionMatches(m_search, [&](const QString& field, bool* isNull) {
                // A field unknown to kFields counts as null with an empty value, and an empty cell
                // counts as null too.
                const int c = kFields.indexOf(field);
                *isNull = c < 0 || row.at(c).isEmpty();
                return c < 0 ? QString() : row.at(c);
            }))
            continue;
        rows << row;
    }
    // A day's log is held in memory: the list is read at once.
    m_model->setChunkSize(qMax(1, static_cast<int>(rows.size())));
    m_model->open(std::make_unique<MemorySource>(kFields, rows));
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
}

int TFOperLog::visibleRows() const
{
    // Counts the rows left after the type and search filters.
    return m_model->rowCount();
}

void TFOperLog::showLog(QWidget* parent, const QString& preselectedType)
{
    // A stack-allocated dialog; exec blocks until it closes, and the preselected type takes effect
    // on the first show.
    TFOperLog w(parent);
    w.setPreselectedType(preselectedType);
    w.exec();
}

} // namespace horalog::ui
