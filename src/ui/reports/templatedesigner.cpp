/*
 * Prints a report's rows through an editable template. previewTemplateReport() loads the rows and
 * the saved template for the report kind, then shows a print preview with an added PDF action.
 * createTemplateDesigner() opens TemplateDesigner over the same rows: a settings form on the left
 * and a live preview on the right. Each edit restarts a 250 ms single-shot timer, and each repaint
 * renders the rows with current(), a template rebuilt from the form. m_loading keeps the bulk
 * refills in show() and moveRow() from starting repaints, and Save writes current() to the path
 * the template was loaded from.
 */
#include "ui/reports/templatedesigner.h"

#include "reports/reportrender.h"
#include "reports/reporttemplate.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

using reports::ReportTemplate;
using reports::TemplateColumn;

// Looks up a language text by its Latin-1 key.
QString txt(const char* key)
{
    return texts::gloRs(QLatin1String(key));
}

// out is replaced only when the load succeeds. A DbError is shown as its what() text, and false
// tells the caller to open nothing.
bool loadRows(QWidget* parent, const reports::ReportRequest& request, reports::ReportTable& out)
{
    try {
        out = reports::loadReportTable(factory().connection(), request);
        return true;
    } catch (const data::DbError& e) {
        ShowInfo(QString::fromStdString(e.what()), parent);
        return false;
    }
}

// Asks for a file name and writes the pages there.
void savePdf(QWidget* parent, const reports::ReportTable& table, const ReportTemplate& t)
{
    // The proposed name joins the application folder and the report title directly, with ".pdf"
    // appended.
    const QString proposed = factory().appFolder() + table.def.title + QStringLiteral(".pdf");
    QString path = QFileDialog::getSaveFileName(parent, txt("SaveAsPdf"), proposed, QStringLiteral("PDF (*.pdf)"));
    // A cancelled file dialog returns an empty path, and nothing is written.
    if (path.isEmpty())
        return;
    // The check ignores case, so "Report.PDF" is kept as it is, while "Report" becomes
    // "Report.pdf".
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    QString error;
    // writeReportPdf() fills error on failure, and that text is shown. On success the saved path
    // is reported instead.
    if (!reports::writeReportPdf(path, table, t, &error))
        ShowInfo(error, parent);
    else
        ShowInfo(txt("PdfSaved") + QStringLiteral(": ") + path, parent);
}

// The editor: the template's settings on the left, the pages of the window's
// rows on the right, repainted a moment after each change.
class TemplateDesigner : public QDialog {
public:
    // buildForm() creates the widgets, and show() fills them and connects their change signals.
    // The timer is set up afterwards as single-shot at 250 ms, so a burst of edits leads to one
    // repaint 250 ms after the last. updatePreview makes the preview emit paintRequested again.
    TemplateDesigner(QWidget* parent, reports::ReportTable table, const reports::TemplateLoad& load)
        : QDialog(parent)
        , m_table(std::move(table))
        , m_path(load.path)
        , m_printer(QPrinter::HighResolution)
    {
        setObjectName(QStringLiteral("TFormTemplateDesign"));
        setWindowTitle(txt("TemplateDesign") + QStringLiteral(" - ") + m_table.def.title);
        buildForm();
        show(load.tpl);
        m_refresh.setSingleShot(true);
        m_refresh.setInterval(250);
        connect(&m_refresh, &QTimer::timeout, m_preview, &QPrintPreviewWidget::updatePreview);
        resize(1200, 760);
    }

    // Starts from m_base, so template settings that the form does not show carry over unchanged.
    // Only ticked rows become columns, in the table's current order.
    ReportTemplate current() const
    {
        ReportTemplate t = m_base;
        t.title = m_title->text();
        t.subtitle = m_subtitle->text();
        t.pageHeader = m_pageHeader->text();
        t.pageFooter = m_pageFooter->text();
        t.pageSize = m_pageSize->currentText();
        // Orientation index 1 is landscape, matching the item order set in buildForm().
        t.landscape = m_orientation->currentIndex() == 1;
        // The margin boxes are read in the order left, top, right, bottom, the same order show()
        // fills them.
        t.margins
            = QMarginsF(m_margins[0]->value(), m_margins[1]->value(), m_margins[2]->value(), m_margins[3]->value());
        t.fontSize = m_fontSize->value();
        // Grouping keeps the template's own group field, the department by
        // default.
        t.groupBy = !m_group->isChecked() ? QString()
            : m_base.groupBy.isEmpty()    ? QStringLiteral("DEPNAM")
                                          : m_base.groupBy;
        t.groupSums = m_groupSums->isChecked();
        t.totalSums = m_totalSums->isChecked();
        t.columns.clear();
        for (int r = 0; r < m_columns->rowCount(); ++r) {
            RowState s = rowState(r);
            if (!s.shown)
                continue;
            // A caption left as the report's follows the language.
            if (s.col.caption == s.defaultCaption)
                s.col.caption.clear();
            t.columns.push_back(s.col);
        }
        return t;
    }

private:
    // The column table has 7 columns: shown, field, caption, width, alignment, decimals and sum.
    // Shown, field, caption and sum are table items, while width, alignment and decimals are cell
    // widgets created in addRow().
    void buildForm()
    {
        auto* split = new QSplitter(this);
        auto* left = new QWidget(split);
        auto* form = new QVBoxLayout(left);

        auto* texts = new QGroupBox(left);
        auto* tf = new QFormLayout(texts);
        m_title = new QLineEdit(texts);
        m_title->setObjectName(QStringLiteral("edtTitle"));
        m_subtitle = new QLineEdit(texts);
        m_subtitle->setObjectName(QStringLiteral("edtSubtitle"));
        m_pageHeader = new QLineEdit(texts);
        m_pageFooter = new QLineEdit(texts);
        tf->addRow(txt("TplTitle"), m_title);
        tf->addRow(txt("TplSubtitle"), m_subtitle);
        tf->addRow(txt("TplPageHeader"), m_pageHeader);
        tf->addRow(txt("TplPageFooter"), m_pageFooter);
        auto* vars = new QLabel(txt("TplVariables"), texts);
        vars->setWordWrap(true);
        vars->setStyleSheet(QStringLiteral("color: #606060"));
        tf->addRow(vars);
        form->addWidget(texts);

        auto* page = new QGroupBox(txt("TplPaper"), left);
        auto* pf = new QFormLayout(page);
        auto* paperRow = new QHBoxLayout;
        m_pageSize = new QComboBox(page);
        m_pageSize->setObjectName(QStringLiteral("cbPageSize"));
        m_pageSize->addItems(reports::templatePageSizes());
        m_orientation = new QComboBox(page);
        m_orientation->setObjectName(QStringLiteral("cbOrientation"));
        m_orientation->addItems({txt("TplPortrait"), txt("TplLandscape")});
        m_fontSize = new QDoubleSpinBox(page);
        // Font size runs from 4 to 48 points in half-point steps.
        m_fontSize->setRange(4, 48);
        m_fontSize->setDecimals(1);
        m_fontSize->setSingleStep(0.5);
        paperRow->addWidget(m_pageSize);
        paperRow->addWidget(m_orientation);
        paperRow->addWidget(new QLabel(txt("TplFontSize"), page));
        paperRow->addWidget(m_fontSize);
        pf->addRow(txt("TplPaper"), paperRow);
        auto* marginRow = new QHBoxLayout;
        // A reference to each array slot, so the four margin pointers are stored in m_margins.
        // Each margin ranges from 0 to 80.
        for (auto*& m : m_margins) {
            m = new QDoubleSpinBox(page);
            m->setRange(0, 80);
            m->setDecimals(1);
            marginRow->addWidget(m);
        }
        pf->addRow(txt("TplMargins"), marginRow);
        auto* groupRow = new QHBoxLayout;
        m_group = new QCheckBox(txt("TplGroupByDept"), page);
        m_group->setObjectName(QStringLiteral("ckGroup"));
        m_groupSums = new QCheckBox(txt("TplGroupSums"), page);
        m_totalSums = new QCheckBox(txt("TplTotalSums"), page);
        groupRow->addWidget(m_group);
        groupRow->addWidget(m_groupSums);
        groupRow->addWidget(m_totalSums);
        groupRow->addStretch();
        pf->addRow(groupRow);
        form->addWidget(page);

        auto* cols = new QGroupBox(txt("TplColumns"), left);
        auto* cl = new QVBoxLayout(cols);
        m_columns = new QTableWidget(0, 7, cols);
        m_columns->setObjectName(QStringLiteral("gridColumns"));
        m_columns->setHorizontalHeaderLabels({txt("TplShow"), txt("TplField"), txt("TplCaption"), txt("TplWidth"),
            txt("TplAlign"), txt("TplDecimals"), txt("TplSum")});
        m_columns->verticalHeader()->setVisible(false);
        m_columns->verticalHeader()->setDefaultSectionSize(24);
        m_columns->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_columns->setSelectionMode(QAbstractItemView::SingleSelection);
        m_columns->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
        // A width of 0 skips the caption column, which stretches to fill the table instead.
        const int widths[] = {44, 72, 0, 64, 72, 60, 44};
        for (int c = 0; c < 7; ++c)
            if (widths[c] > 0)
                m_columns->setColumnWidth(c, widths[c]);
        cl->addWidget(m_columns);
        auto* moveButtons = new QHBoxLayout;
        auto* up = new QPushButton(txt("TplMoveUp"), cols);
        up->setObjectName(QStringLiteral("btnUp"));
        auto* down = new QPushButton(txt("TplMoveDown"), cols);
        down->setObjectName(QStringLiteral("btnDown"));
        moveButtons->addWidget(up);
        moveButtons->addWidget(down);
        moveButtons->addStretch();
        cl->addLayout(moveButtons);
        form->addWidget(cols, 1);
        connect(up, &QPushButton::clicked, this, [this] { moveRow(-1); });
        connect(down, &QPushButton::clicked, this, [this] { moveRow(1); });

        m_preview = new QPrintPreviewWidget(&m_printer, split);
        m_preview->setObjectName(QStringLiteral("previewPages"));
        m_preview->fitToWidth();
        // Every repaint renders the loaded rows with the template rebuilt from the form. A render
        // error is collected but not shown here.
        connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
            QString error;
            reports::renderReport(*printer, m_table, current(), &error);
        });
        split->addWidget(left);
        split->addWidget(m_preview);
        split->setStretchFactor(0, 0);
        split->setStretchFactor(1, 1);
        split->setSizes({580, 620});

        auto* buttons = new QDialogButtonBox(this);
        auto* save = buttons->addButton(txt("Save"), QDialogButtonBox::AcceptRole);
        save->setObjectName(QStringLiteral("btnSave"));
        auto* restore = buttons->addButton(txt("TplRestore"), QDialogButtonBox::ResetRole);
        restore->setObjectName(QStringLiteral("btnRestore"));
        auto* pdf = buttons->addButton(txt("SaveAsPdf"), QDialogButtonBox::ActionRole);
        pdf->setObjectName(QStringLiteral("btnPdf"));
        auto* close = buttons->addButton(txt("Close"), QDialogButtonBox::RejectRole);
        close->setObjectName(QStringLiteral("btnClose"));
        connect(save, &QPushButton::clicked, this, [this] { saveTemplate(); });
        // Restore only refills the form from the delivered template. Nothing is written until
        // Save.
        connect(restore, &QPushButton::clicked, this, [this] { show(reports::deliveredTemplate(m_table.def.kind)); });
        // The PDF reflects the form as it is now, whether saved or not.
        connect(pdf, &QPushButton::clicked, this, [this] { savePdf(this, m_table, current()); });
        connect(close, &QPushButton::clicked, this, &QDialog::reject);

        auto* top = new QVBoxLayout(this);
        top->addWidget(split, 1);
        top->addWidget(buttons);
        // Everything here edits the template, not the database.
        markRightsExempt(this);
    }

    // m_loading stays true while the widgets are set, so their signals do not start the repaint
    // timer. m_base becomes this template, the base for later current() calls.
    void show(const ReportTemplate& t)
    {
        m_loading = true;
        m_base = t;
        m_title->setText(t.title);
        m_subtitle->setText(t.subtitle);
        m_pageHeader->setText(t.pageHeader);
        m_pageFooter->setText(t.pageFooter);
        m_pageSize->setCurrentText(t.pageSize);
        m_orientation->setCurrentIndex(t.landscape ? 1 : 0);
        m_fontSize->setValue(t.fontSize);
        m_margins[0]->setValue(t.margins.left());
        m_margins[1]->setValue(t.margins.top());
        m_margins[2]->setValue(t.margins.right());
        m_margins[3]->setValue(t.margins.bottom());
        m_group->setChecked(!t.groupBy.isEmpty());
        m_groupSums->setChecked(t.groupSums);
        m_totalSums->setChecked(t.totalSums);

        // The template's columns first, in its order; then the report's
        // other columns, not shown.
        m_columns->setRowCount(0);
        // Matching ignores case. A template field missing from the report is dropped, and a field
        // listed twice in the template gives two rows.
        std::vector<std::pair<const reports::ReportColumn*, const TemplateColumn*>> rows;
        for (const TemplateColumn& c : t.columns)
            for (const reports::ReportColumn& rc : m_table.columns)
                if (rc.field.compare(c.field, Qt::CaseInsensitive) == 0)
                    rows.emplace_back(&rc, &c);
        // Each report column not matched above is appended once, with no template column, so it
        // shows unticked unless every column is shown.
        for (const reports::ReportColumn& rc : m_table.columns) {
            bool listed = false;
            for (const auto& r : rows)
                listed = listed || r.first == &rc;
            if (!listed)
                rows.emplace_back(&rc, nullptr);
        }
        // Every column is shown when the template lists none, or when its first row matched
        // nothing. For example, a template naming only fields absent from the report shows every
        // report column ticked.
        const bool all = t.columns.empty() || rows.empty() || !rows.front().second;
        for (const auto& [rc, c] : rows)
            addColumnRow(*rc, c, all);
        m_loading = false;
        // One repaint after loading. wireChanges() connects the form's signals only the first
        // time, so Restore does not connect them twice.
        changed();
        wireChanges();
    }

    // One line of the column list as the operator left it.
    struct RowState {
        bool shown = true;
        TemplateColumn col; // caption, width, decimals and sum always filled in
        // The report's caption. It is kept in the caption item's UserRole and compared in
        // current() to tell edited captions from default ones.
        QString defaultCaption;
    };

    // A template value overrides the report's only when it is set: a non-empty caption, a width
    // above 0, decimals other than kReportDecimals, or a sum that holds a value. Without a
    // template column, the alignment is empty (automatic).
    void addColumnRow(const reports::ReportColumn& rc, const TemplateColumn* c, bool all)
    {
        RowState s;
        s.shown = c || all;
        s.defaultCaption = rc.caption;
        s.col.field = rc.field;
        s.col.caption = c && !c->caption.isEmpty() ? c->caption : rc.caption;
        s.col.width = c && c->width > 0 ? c->width : rc.width;
        s.col.align = c ? c->align : QString();
        s.col.decimals = c && c->decimals != TemplateColumn::kReportDecimals ? c->decimals : rc.decimals;
        s.col.sum = c && c->sum ? *c->sum : rc.sum;
        addRow(s);
    }

    // Appends one table row. The field item lacks the editable flag, while the caption item keeps
    // QTableWidgetItem's default editable flags. The cell widgets' signals are connected here
    // because moveRow() recreates them; item edits are caught by the table's itemChanged
    // connection in wireChanges().
    void addRow(const RowState& s)
    {
        const int r = m_columns->rowCount();
        m_columns->insertRow(r);
        auto* shown = new QTableWidgetItem;
        shown->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        shown->setCheckState(s.shown ? Qt::Checked : Qt::Unchecked);
        m_columns->setItem(r, 0, shown);
        auto* field = new QTableWidgetItem(s.col.field);
        field->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_columns->setItem(r, 1, field);
        auto* caption = new QTableWidgetItem(s.col.caption);
        caption->setData(Qt::UserRole, s.defaultCaption);
        m_columns->setItem(r, 2, caption);
        auto* width = new QSpinBox(m_columns);
        width->setRange(10, 2000);
        width->setValue(s.col.width);
        m_columns->setCellWidget(r, 3, width);
        auto* align = new QComboBox(m_columns);
        align->addItems({txt("TplAlignAuto"), txt("TplAlignLeft"), txt("TplAlignCenter"), txt("TplAlignRight")});
        const QString& a = s.col.align;
        // An alignment other than left, center or right maps to index 0, automatic.
        align->setCurrentIndex(a == QLatin1String("left") ? 1
                : a == QLatin1String("center")            ? 2
                : a == QLatin1String("right")             ? 3
                                                          : 0);
        m_columns->setCellWidget(r, 4, align);
        auto* decimals = new QSpinBox(m_columns);
        // The lowest value, -1, is displayed as "-" through the special value text.
        decimals->setRange(-1, 6);
        decimals->setSpecialValueText(QStringLiteral("-"));
        decimals->setValue(s.col.decimals);
        m_columns->setCellWidget(r, 5, decimals);
        auto* sum = new QTableWidgetItem;
        sum->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        sum->setCheckState(s.col.sum.value_or(false) ? Qt::Checked : Qt::Unchecked);
        m_columns->setItem(r, 6, sum);
        connect(width, &QSpinBox::valueChanged, this, [this] { changed(); });
        connect(align, &QComboBox::currentIndexChanged, this, [this] { changed(); });
        connect(decimals, &QSpinBox::valueChanged, this, [this] { changed(); });
    }

    // Reads a row back. The casts rely on addRow() having put a QSpinBox in column 3, a QComboBox
    // in column 4 and a QSpinBox in column 5. The sum always comes back as a value.
    RowState rowState(int r) const
    {
        RowState s;
        s.shown = m_columns->item(r, 0)->checkState() == Qt::Checked;
        s.defaultCaption = m_columns->item(r, 2)->data(Qt::UserRole).toString();
        s.col.field = m_columns->item(r, 1)->text();
        s.col.caption = m_columns->item(r, 2)->text();
        s.col.width = static_cast<QSpinBox*>(m_columns->cellWidget(r, 3))->value();
        const int align = static_cast<QComboBox*>(m_columns->cellWidget(r, 4))->currentIndex();
        s.col.align = align == 1 ? QStringLiteral("left")
            : align == 2         ? QStringLiteral("center")
            : align == 3         ? QStringLiteral("right")
                                 : QString();
        s.col.decimals = static_cast<QSpinBox*>(m_columns->cellWidget(r, 5))->value();
        s.col.sum = m_columns->item(r, 6)->checkState() == Qt::Checked;
        return s;
    }

    void wireChanges()
    {
        if (m_wired)
            return;
        m_wired = true;
        for (QLineEdit* e : {m_title, m_subtitle, m_pageHeader, m_pageFooter})
            connect(e, &QLineEdit::textChanged, this, [this] { changed(); });
        for (QComboBox* c : {m_pageSize, m_orientation})
            connect(c, &QComboBox::currentIndexChanged, this, [this] { changed(); });
        for (QDoubleSpinBox* s : {m_fontSize, m_margins[0], m_margins[1], m_margins[2], m_margins[3]})
            connect(s, &QDoubleSpinBox::valueChanged, this, [this] { changed(); });
        for (QCheckBox* c : {m_group, m_groupSums, m_totalSums})
            connect(c, &QCheckBox::toggled, this, [this] { changed(); });
        connect(m_columns, &QTableWidget::itemChanged, this, [this] { changed(); });
    }

    // Each call restarts the single-shot timer, so only the last of several quick edits leads to a
    // repaint. Nothing starts while m_loading is set.
    void changed()
    {
        if (!m_loading)
            m_refresh.start();
    }

    // Moving the top row up (to = -1), the bottom row down, or having no current row does nothing.
    // The table is rebuilt from snapshots of every row with the two entries swapped, the moved row
    // is selected, and changed() is called once.
    void moveRow(int delta)
    {
        const int r = m_columns->currentRow();
        const int to = r + delta;
        if (r < 0 || to < 0 || to >= m_columns->rowCount())
            return;
        std::vector<RowState> rows;
        for (int i = 0; i < m_columns->rowCount(); ++i)
            rows.push_back(rowState(i));
        std::swap(rows[static_cast<size_t>(r)], rows[static_cast<size_t>(to)]);
        // setItem() during the rebuild emits itemChanged. With m_loading set, those signals do not
        // restart the timer.
        m_loading = true;
        m_columns->setRowCount(0);
        for (const RowState& s : rows)
            addRow(s);
        m_loading = false;
        m_columns->selectRow(to);
        changed();
    }

    // m_base moves to the saved template only when the write succeeds. On failure the error is
    // shown and the form keeps its edits.
    void saveTemplate()
    {
        QString error;
        if (!reports::saveTemplateFile(current(), m_path, &error)) {
            ShowInfo(txt("TplSaveFailed") + QStringLiteral(": ") + error, this);
            return;
        }
        m_base = current();
        ShowInfo(txt("TplSaved") + QStringLiteral(": ") + m_path, this);
    }

    // The rows are loaded once when the designer opens. Repainting never goes back to the
    // database.
    reports::ReportTable m_table;
    QString m_path;
    QPrinter m_printer;
    ReportTemplate m_base;
    QTimer m_refresh;
    bool m_loading = false;
    bool m_wired = false;
    QLineEdit *m_title = nullptr, *m_subtitle = nullptr, *m_pageHeader = nullptr, *m_pageFooter = nullptr;
    QComboBox *m_pageSize = nullptr, *m_orientation = nullptr;
    QDoubleSpinBox* m_fontSize = nullptr;
    QDoubleSpinBox* m_margins[4] = {};
    QCheckBox *m_group = nullptr, *m_groupSums = nullptr, *m_totalSums = nullptr;
    QTableWidget* m_columns = nullptr;
    QPrintPreviewWidget* m_preview = nullptr;
};

} // namespace

// Nothing opens if the rows cannot be loaded. A template warning is shown, but the preview still
// goes ahead with load.tpl. The lambdas capture the local table and template by reference, and
// they are only used while the modal exec() runs.
void previewTemplateReport(QWidget* parent, const reports::ReportRequest& request)
{
    reports::ReportTable table;
    if (!loadRows(parent, request, table))
        return;
    const reports::TemplateLoad load = reports::loadReportTemplate(factory().appFolder(), request.kind);
    if (!load.warning.isEmpty())
        ShowInfo(load.warning, parent);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(reports::templatePageLayout(load.tpl));
    printer.setDocName(table.def.title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("TFormTemplatePreview"));
    dialog.setWindowTitle(table.def.title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
        [&](QPrinter* p) { reports::renderReport(*p, table, load.tpl, nullptr); });
    // The PDF action is added to the first toolbar found in the dialog. If there is none, the
    // preview simply has no PDF entry.
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* pdf = bar->addAction(txt("SaveAsPdf"));
        pdf->setObjectName(QStringLiteral("actSavePdf"));
        QObject::connect(pdf, &QAction::triggered, &dialog, [&] { savePdf(&dialog, table, load.tpl); });
    }
    dialog.resize(1100, 800);
    dialog.exec();
}

// Returns nullptr when the rows cannot be read. The dialog is parented to parent and not yet
// shown.
QDialog* createTemplateDesigner(QWidget* parent, const reports::ReportRequest& request)
{
    reports::ReportTable table;
    if (!loadRows(parent, request, table))
        return nullptr;
    const reports::TemplateLoad load = reports::loadReportTemplate(factory().appFolder(), request.kind);
    if (!load.warning.isEmpty())
        ShowInfo(load.warning, parent);
    return new TemplateDesigner(parent, std::move(table), load);
}

// WA_DeleteOnClose makes the designer delete itself once exec() returns and the dialog closes.
void designReportTemplate(QWidget* parent, const reports::ReportRequest& request)
{
    QDialog* d = createTemplateDesigner(parent, request);
    if (!d)
        return;
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->exec();
}

} // namespace horalog::ui
