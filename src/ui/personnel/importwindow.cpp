/*
 * Imports employees from a spreadsheet file. chooseFile and openFile read the sheet into m_sheet,
 * which both the preview model and the column delegate reference. buildFieldList then fills a
 * checkable list of offered fields, pre-mapping columns through automaticMap. While the user edits
 * the mapping, fieldChanged keeps mandatory fields checked and checks a field once a column is
 * chosen. importRows builds the map from the checked items, validates it with checkMap and runs
 * personnel::importEmployees on a batch connection under a progress form. A hidden grid of the
 * template fields exists only so exportTemplate can write an empty sheet whose titles map back
 * automatically.
 */
#include "ui/personnel/importwindow.h"

#include "settings/filelog.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/gridexport.h"
#include "ui/base/gridview.h"
#include "ui/base/messages.h"
#include "ui/base/progressform.h"
#include "ui/logs/logwindow.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Item data roles on column 0 carry the field name and the mandatory flag apart from the caption
// shown.
constexpr int kFieldRole = Qt::UserRole;
constexpr int kMandatoryRole = Qt::UserRole + 1;

// The column cell of the field list: a drop-down of the sheet's titles.
class ColumnDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the window's m_sheet, so the drop-down lists the titles of whatever
    // sheet is loaded when editing starts; the sheet member must outlive the delegate.
    ColumnDelegate(const sheetreader::Sheet& sheet, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_sheet(sheet)
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Only the column cell gets an editor. Returning null keeps the caption uneditable,
        // although the items carry ItemIsEditable.
        if (index.column() != 1)
            return nullptr;
        auto* box = new QComboBox(parent);
        // The leading empty entry lets the user clear a mapping.
        box->addItem(QString());
        box->addItems(m_sheet.columns);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        // A text that is not among the titles (findText gives -1) falls back to the empty entry at
        // index 0.
        box->setCurrentIndex(std::max(0, box->findText(index.data().toString())));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Stores the chosen title, or empty text for the blank entry; the change reaches
        // fieldChanged through itemChanged.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }

private:
    const sheetreader::Sheet& m_sheet;
};

} // namespace

// The sheet as the preview grid shows it: the titles, then the data rows
// with their row numbers in the sheet.
class SheetTableModel : public QAbstractTableModel {
public:
    explicit SheetTableModel(QObject* parent)
        : QAbstractTableModel(parent)
    {
    }
    // Holds a pointer, not a copy, and resets the views around the change. openFile detaches it
    // before replacing m_sheet.
    void setSheet(const sheetreader::Sheet* sheet)
    {
        beginResetModel();
        m_sheet = sheet;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table: valid parents have no children, and without a sheet there are no rows or
        // columns.
        return parent.isValid() || !m_sheet ? 0 : static_cast<int>(m_sheet->rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_sheet ? 0 : static_cast<int>(m_sheet->columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!m_sheet || role != Qt::DisplayRole)
            return {};
        return m_sheet->rows.at(index.row()).cell(index.column()).text();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (!m_sheet || role != Qt::DisplayRole)
            return {};
        if (o == Qt::Horizontal)
            return m_sheet->columns.value(section);
        // The vertical header shows each row's own number in the sheet rather than its model row.
        return m_sheet->rows.at(section).number;
    }

private:
    const sheetreader::Sheet* m_sheet = nullptr;
};

TFormOpenExcel::TFormOpenExcel(QWidget* parent)
    : TFBaseForm(QStringLiteral("FormOpenExcel"), 11, parent)
{
    setWindowTitle(t("FormOpenExcel"));
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* label = new QLabel(t("ImportFileName"), this);
    label->setObjectName(QStringLiteral("lblExcelFile"));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("edtExcelFile"));
    m_file->setReadOnly(true);
    auto* choose = new QPushButton(QStringLiteral(">>"), this);
    choose->setObjectName(QStringLiteral("btnOpenFile"));
    choose->setAutoDefault(false);
    choose->setFixedWidth(40);
    top->addWidget(label);
    top->addWidget(m_file, 1);
    top->addWidget(choose);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* mapBox = new QGroupBox(t("ImportFieldMap"), split);
    mapBox->setObjectName(QStringLiteral("gbFieldMap"));
    auto* mapLayout = new QVBoxLayout(mapBox);
    m_fields = new QTreeWidget(mapBox);
    m_fields->setObjectName(QStringLiteral("VtFieldList"));
    m_fields->setColumnCount(2);
    m_fields->setHeaderLabels({t("DBField"), t("ExcelColumn")});
    m_fields->setRootIsDecorated(false);
    m_fields->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The delegate is bound to m_sheet before any file is read, so it starts with no titles.
    m_fields->setItemDelegate(new ColumnDelegate(m_sheet, m_fields));
    m_fields->header()->resizeSection(0, 130);
    mapLayout->addWidget(m_fields);

    auto* sheetBox = new QGroupBox(t("ImportSheetPreview"), split);
    sheetBox->setObjectName(QStringLiteral("gbSheet"));
    auto* sheetLayout = new QVBoxLayout(sheetBox);
    m_preview = new QTableView(sheetBox);
    m_preview->setObjectName(QStringLiteral("DBGridEh1"));
    m_model = new SheetTableModel(m_preview);
    m_preview->setModel(m_model);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->horizontalHeader()->setDefaultSectionSize(75);
    m_preview->verticalHeader()->setDefaultSectionSize(22);
    sheetLayout->addWidget(m_preview);
    split->addWidget(mapBox);
    split->addWidget(sheetBox);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 600});
    layout->addWidget(split, 1);

    // The template: an employee list without rows, titled with the captions.
    m_template = new GridView(this);
    m_template->setObjectName(QStringLiteral("DBGridTemplate"));
    QVector<ListColumn> columns;
    for (const QString& f : personnel::templateFields())
        columns << ListColumn(f, personnel::fieldCaption(f), 80).ofType(FieldType::Text);
    m_template->setColumns(columns);
    m_template->hide();

    auto* bottom = new QHBoxLayout;
    auto* importButton = new QPushButton(t("Import"), this);
    importButton->setObjectName(QStringLiteral("ImportBtn"));
    auto* log = new QPushButton(t("BrowseLog"), this);
    log->setObjectName(QStringLiteral("btnBrowseLog"));
    auto* templ = new QPushButton(t("ImportTemplate"), this);
    templ->setObjectName(QStringLiteral("btnImportTemplate"));
    auto* close = new QPushButton(t("Close"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    for (QPushButton* b : {importButton, log, templ, close})
        b->setAutoDefault(false);
    bottom->addWidget(importButton);
    bottom->addWidget(log);
    bottom->addWidget(templ);
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // Choosing, previewing and the log read nothing into the database.
    for (QWidget* w : std::initializer_list<QWidget*>{choose, m_preview, log, templ, close})
        markRightsExempt(w);

    connect(choose, &QPushButton::clicked, this, &TFormOpenExcel::chooseFile);
    // The import button is left out of the exempt list above, so it stays under the window's
    // rights.
    connect(importButton, &QPushButton::clicked, this, [this] { importRows(); });
    connect(log, &QPushButton::clicked, this,
        [this] { TFOperLog::showLog(this, QString::fromUtf16(personnel::kImportLogType)); });
    connect(templ, &QPushButton::clicked, this, [this] { exportTemplate(); });
    connect(close, &QPushButton::clicked, this, &TFBaseForm::closeWindow);
    connect(m_fields, &QTreeWidget::itemChanged, this, &TFormOpenExcel::fieldChanged);
    finishSetup();
}

TFormOpenExcel::~TFormOpenExcel() = default;

void TFormOpenExcel::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, t("SelectExcelFile"), QString(), QStringLiteral("Excel (*.xlsx *.xls *.csv);;*.*"));
    // A cancelled dialog keeps the previous path, and that file is read again. With no path at
    // all, a hint shows and nothing is read.
    if (!path.isEmpty())
        m_file->setText(QDir::toNativeSeparators(path));
    if (m_file->text().isEmpty()) {
        ShowInfo(t("SelectExcelFile"), this);
        return;
    }
    openFile(m_file->text());
}

bool TFormOpenExcel::openFile(const QString& path)
{
    m_file->setText(path);
    // The preview is detached before m_sheet is replaced, so the view never reads a sheet being
    // reassigned.
    m_model->setSheet(nullptr);
    m_sheet = sheetreader::Sheet();
    const sheetreader::ReadResult read = sheetreader::readSheetFile(path);
    // On a read failure the field list is rebuilt against the now empty sheet, so no stale column
    // mapping remains.
    if (!read.ok) {
        buildFieldList();
        ShowInfo(t("ReopenExcelFile") + QStringLiteral("\n") + read.error, this);
        return false;
    }
    m_sheet = read.sheet;
    m_model->setSheet(&m_sheet);
    buildFieldList();
    return true;
}

void TFormOpenExcel::buildFieldList()
{
    // m_building makes fieldChanged ignore the item signals raised while the list is built.
    m_building = true;
    m_fields->clear();
    try {
        // The offered fields are read once per window. A failed read leaves the list empty, and
        // the next build tries again.
        if (m_offered.empty())
            m_offered = personnel::importFields(factory().connection());
    } catch (const data::DbError& e) {
        ShowInfo(QString::fromUtf8(e.what()), this);
    }
    const personnel::ImportMap map = personnel::automaticMap(m_offered, m_sheet.columns);
    for (const personnel::ImportField& f : m_offered) {
        auto* item = new QTreeWidgetItem(m_fields, {f.caption, QString()});
        item->setData(0, kFieldRole, f.field);
        item->setData(0, kMandatoryRole, f.mandatory);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        const auto it = std::find_if(
            map.begin(), map.end(), [&](const personnel::FieldMapping& m) { return m.field == f.field; });
        const bool mapped = it != map.end() && !it->column.isEmpty();
        if (mapped)
            item->setText(1, it->column);
        // Mandatory and auto-mapped fields start checked. A mandatory field without a column is
        // checked with an empty column, and checkMap judges that later.
        item->setCheckState(0, f.mandatory || mapped ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(0, f.field);
    }
    m_building = false;
}

void TFormOpenExcel::fieldChanged(QTreeWidgetItem* item, int column)
{
    if (m_building)
        return;
    // Unchecking a mandatory field is undone at once, with a message; the guard keeps the re-check
    // from re-entering this handler.
    if (column == 0 && item->checkState(0) == Qt::Unchecked && item->data(0, kMandatoryRole).toBool()) {
        m_building = true;
        item->setCheckState(0, Qt::Checked);
        m_building = false;
        ShowInfo(t("MandatoryImportField").arg(item->text(0)), this);
    } else if (column == 1 && !item->text(1).isEmpty() && item->checkState(0) == Qt::Unchecked) {
        // Choosing a column takes the field in.
        m_building = true;
        item->setCheckState(0, Qt::Checked);
        m_building = false;
    }
}

// Only checked fields enter the map, each with its column text, which may be empty.
personnel::ImportMap TFormOpenExcel::fieldMap() const
{
    personnel::ImportMap map;
    for (int i = 0; i < m_fields->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_fields->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            map.push_back({item->data(0, kFieldRole).toString(), item->text(1)});
    }
    return map;
}

bool TFormOpenExcel::setFieldColumn(const QString& field, const QString& column)
{
    // A non-empty column must be a title of the current sheet. Clearing unchecks the field, and
    // for a mandatory field fieldChanged checks it again and shows its message.
    if (!column.isEmpty() && !m_sheet.columns.contains(column))
        return false;
    for (int i = 0; i < m_fields->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_fields->topLevelItem(i);
        if (item->data(0, kFieldRole).toString() != field)
            continue;
        item->setText(1, column);
        if (column.isEmpty())
            item->setCheckState(0, Qt::Unchecked);
        // Only the first item with that field name is changed.
        return true;
    }
    return false;
}

personnel::ImportResult TFormOpenExcel::importRows()
{
    personnel::ImportResult result;
    // Without data rows nothing is imported, and the error is both shown and returned.
    if (m_sheet.rows.isEmpty()) {
        result.error = t("NoEmployeeToImport");
        ShowInfo(result.error, this);
        return result;
    }
    const personnel::ImportMap map = fieldMap();
    if (const QString error = personnel::checkMap(m_offered, map, m_sheet.columns); !error.isEmpty()) {
        result.error = error;
        ShowInfo(error, this);
        return result;
    }
    personnel::ImportOptions options;
    options.period = loginContext().Period;
    options.today = QDate::currentDate();
    // The configured defaults for new employees go to the importer.
    options.defaults = personnel::NewEmployeeDefaults::fromConfiguration(factory().configuration());
    // The job runs under a progress form. The progress callback forwards the count of rows done
    // and returns setPosition's result to the importer.
    const auto run = TProgressForm::runJob(this, t("ImportingPersonnel"), [&](ProgressReporter& progress) {
        progress.setMaximum(m_sheet.rows.size());
        options.progress = [&progress](int done, int) { return progress.setPosition(done); };
        // The import runs on its own batch connection opened inside the job, not on the window's
        // connection.
        auto db = factory().openBatchConnection();
        result = personnel::importEmployees(*db, m_sheet, map, options);
    });
    // When the job failed without the importer setting an error, the progress form's error text is
    // used.
    if (run.outcome == TProgressForm::Outcome::Failed && result.error.isEmpty())
        result.error = run.error;
    // Shows the summary on success and the error otherwise.
    ShowInfo(result.ok ? result.summary() : result.error, this);
    return result;
}

bool TFormOpenExcel::exportTemplate()
{
    TDBGridEhAsExcel exporter;
    // No title and no subtitle: the first row holds the column titles, so
    // the filled template reads back with the same titles and maps itself.
    return exporter.ExportGrid(m_template, QString(), QString(), false, this);
}

} // namespace horalog::ui
