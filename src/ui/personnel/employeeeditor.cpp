/*
 * Edits one employee record at a time. It follows the current row of the grid given to
 * SetDataSource and is driven by a navigator whose insert, edit, post and cancel actions call the
 * matching methods. Each field is a widget kept in m_controls by field name. setFieldText and
 * fieldText convert between the record's text values and line edits, pick lists, date boxes and
 * check boxes, and showRecord and currentRecord are the only paths between record and screen. The
 * state moves between Browse, Insert and Edit. Typing while browsing switches to Edit when
 * allowed, and a successful post after an insert starts the next new record at once. m_loading
 * silences the change handlers while code fills the widgets.
 */
#include "ui/personnel/employeeeditor.h"

#include "data/employeetables.h"
#include "personnel/employeephoto.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"
#include "ui/personnel/employeewindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// A date box that may stay empty: its lowest date stands for "no date".
const QDate kNoDate(1900, 1, 1);

const QString kPhotoLabel = QStringLiteral("imgPhoto");

// The required fields, labelled in blue with a "*".
bool isRequired(const QString& field)
{
    static const QStringList required = {QStringLiteral("EMPLID"), QStringLiteral("EMPCAR"), QStringLiteral("EMPNAM"),
        QStringLiteral("EMPENT"), QStringLiteral("EMPATT")};
    return required.contains(field);
}

} // namespace

TFormEmplChild::TFormEmplChild(QWidget* parent)
    : TSenBasic(QStringLiteral("FormEmplChild"), 11, parent)
{
    setWindowTitle(t("FormEmplChild"));
    // Modal, so the window that opened the editor waits until it closes.
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    m_nav = new TDBNavigator(this);
    m_nav->setObjectName(QStringLiteral("NAV"));
    m_nav->setEditor(this);
    outer->addWidget(m_nav);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(m_pages, 1);

    // The helper supplies the pick lists. It is refreshed before the pages are built so that
    // fillPickLists has data; after a read error the lists can stay empty.
    m_helper = std::make_unique<personnel::TEmployeeHelper>(connection());
    try {
        m_helper->Refresh();
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    buildPages();
    fillPickLists();

    // Deletion is not offered in this editor.
    if (QToolButton* del = m_nav->button(QStringLiteral("NavDelete")))
        del->hide();
    connect(m_nav->action(QStringLiteral("NavInsert")), &QAction::triggered, this, [this] { insert(); });
    connect(m_nav->action(QStringLiteral("NavEdit")), &QAction::triggered, this, [this] { edit(); });
    connect(m_nav->action(QStringLiteral("NavPost")), &QAction::triggered, this, [this] { post(); });
    connect(m_nav->action(QStringLiteral("NavCancel")), &QAction::triggered, this, [this] { cancel(); });
    setNavigatorPictures(m_nav, appFolder());
    finishSetup();
    // Sets the navigator's buttons for the initial Browse state once everything exists.
    m_nav->updateButtons();
}

TFormEmplChild::~TFormEmplChild() = default;

QLineEdit* TFormEmplChild::addLine(const QString& field)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(field);
    // textEdited fires only for user typing, not for setText, so filling by code never counts as a
    // change.
    connect(e, &QLineEdit::textEdited, this, [this] { userChanged(); });
    m_controls.insert(field, e);
    return e;
}

QComboBox* TFormEmplChild::addPick(const QString& field)
{
    auto* c = new QComboBox(this);
    c->setObjectName(field);
    // activated fires only on a user's choice. A date box's dateChanged also fires for setDate,
    // which is why showRecord raises m_loading.
    connect(c, &QComboBox::activated, this, [this] { userChanged(); });
    m_controls.insert(field, c);
    return c;
}

QDateEdit* TFormEmplChild::addDate(const QString& field)
{
    auto* d = new QDateEdit(this);
    d->setObjectName(field);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // kNoDate is the minimum, and the special value text shows a blank at the minimum, so a fresh
    // box looks empty. fieldText maps that date back to an empty string.
    d->setMinimumDate(kNoDate);
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(kNoDate);
    connect(d, &QDateEdit::dateChanged, this, [this] { userChanged(); });
    m_controls.insert(field, d);
    return d;
}

void TFormEmplChild::buildPages()
{
    struct Field {
        const char* field;
        const char* textKey;
        char kind; // 'l' line, 'p' pick list, 'd' date, 'c' check box
    };
    // Lays out label and widget pairs, columns pairs per grid row: field i goes to row i /
    // columns, widget at grid column (i % columns) * 2 + 1 with its label one to the left. With 2
    // columns the fifth field (i = 4) lands in row 2, label at column 0, widget at column 1,
    // leaving column 4 free for the photo.
    const auto addFields = [this](QWidget* page, std::initializer_list<Field> fields, int columns) {
        auto* grid = new QGridLayout(page);
        int i = 0;
        for (const Field& f : fields) {
            const QString field = QString::fromLatin1(f.field);
            QWidget* w = nullptr;
            switch (f.kind) {
            case 'p':
                w = addPick(field);
                break;
            case 'd':
                w = addDate(field);
                break;
            case 'c': {
                auto* c = new QCheckBox(t(f.textKey), this);
                c->setObjectName(field);
                connect(c, &QCheckBox::clicked, this, [this] { userChanged(); });
                m_controls.insert(field, c);
                w = c;
                break;
            }
            default:
                w = addLine(field);
            }
            // Every field joins m_focusOrder in layout order and gets this window as its event
            // filter. eventFilter uses both to move between fields with Return, Enter, Down and
            // Up.
            m_focusOrder << w;
            w->installEventFilter(this);
            auto* label = new QLabel((isRequired(field) ? QStringLiteral("*") : QString()) + t(f.textKey), page);
            label->setObjectName(QStringLiteral("lbl") + field);
            if (isRequired(field))
                label->setStyleSheet(QStringLiteral("color: blue;"));
            const int row = i / columns, col = (i % columns) * 2;
            // A check box carries its own caption, so its label is placed but hidden.
            if (f.kind == 'c')
                label->hide();
            grid->addWidget(label, row, col);
            grid->addWidget(w, row, col + 1);
            ++i;
        }
        // A stretching empty row under the last field keeps the fields packed at the top.
        grid->setRowStretch(grid->rowCount(), 1);
        return grid;
    };

    auto* basic = new QWidget(m_pages);
    basic->setObjectName(QStringLiteral("tbsBaseInfo"));
    auto* basicGrid = addFields(basic,
        {{"EMPDEP", "EmplDepartment", 'p'}, {"EMPLID", "EmplID", 'l'}, {"EMPCAR", "EMPCAR", 'l'},
            {"EMPSPA", "EMPSPA", 'l'}, {"EMPNAM", "EMPNAM", 'l'}, {"EMPSEX", "EMPSEX", 'p'}, {"EMPJOB", "EmplJob", 'p'},
            {"EMPEDU", "EMPEDU", 'p'}, {"EMPCLA", "EmplShift", 'p'}, {"EMPENT", "EMPENT", 'd'},
            {"EMPLEA", "EMPLEA", 'd'}, {"EMPATT", "EMPATT", 'p'}, {"EMPPOS", "EmplPost", 'p'},
            {"EMPSAL", "EmplSalaryType", 'p'}},
        2);
    m_photo = new QLabel(basic);
    m_photo->setObjectName(kPhotoLabel);
    m_photo->setFixedSize(120, 150);
    m_photo->setFrameShape(QFrame::Box);
    m_photo->setAlignment(Qt::AlignCenter);
    m_photo->setWordWrap(true);
    m_photo->setToolTip(t("PhotoHint"));
    m_photo->installEventFilter(this);
    // The photo spans rows 0 to 5 in grid column 4, right of the two label and widget pairs in
    // columns 0 to 3.
    basicGrid->addWidget(m_photo, 0, 4, 6, 1, Qt::AlignTop);
    // Post and salary category are kept but not shown, as they always were.
    for (const char* hidden : {"EMPPOS", "EMPSAL"}) {
        // Both fields exist, as addFields created them above; only the widgets and labels are
        // hidden, and the values still travel with the record.
        m_controls.value(QString::fromLatin1(hidden))->hide();
        if (auto* l = basic->findChild<QLabel*>(QStringLiteral("lbl") + QString::fromLatin1(hidden)))
            l->hide();
    }
    m_pages->addTab(basic, t("BaseInfo"));

    auto* other = new QWidget(m_pages);
    other->setObjectName(QStringLiteral("tbsOtherInfo"));
    addFields(other,
        {{"EMPMAR", "EMPMAR", 'p'}, {"EMPIDC", "EmplIdNumber", 'l'}, {"EMPBIR", "EMPBIR", 'd'},
            {"EMPAGE", "EMPAGE", 'l'}, {"EMPPLA", "EMPPLA", 'p'}, {"EMPNAT", "EMPNAT", 'p'},
            {"EMPPRO", "EmplProbation", 'l'}, {"EMPHIR", "EmplConfirmDate", 'd'}, {"EMPEFF", "EMPEFF", 'd'},
            {"EMPEXP", "EMPEXP", 'd'}, {"EMPROO", "EmplRoom", 'l'}, {"EMPBED", "EmplBed", 'l'},
            {"EMPTEL", "EmplPhone", 'l'}, {"EMPMOB", "EMPMOB", 'l'}, {"EMPADD", "EmplAddress", 'l'},
            {"EMPREM", "EMPREM", 'l'}, {"EMPQUA", "EmplDormitory", 'c'}},
        2);
    // The dormitory check box stays in m_controls, so its value is still read into and shown from
    // the record.
    m_controls.value(QStringLiteral("EMPQUA"))->hide();
    m_pages->addTab(other, t("RelatedInfo"));

    // Enrol and card numbers take digits only.
    auto* car = static_cast<QLineEdit*>(m_controls.value(QStringLiteral("EMPCAR")));
    car->setMaxLength(8);
    // The pattern also accepts an empty box, so the number can be cleared; at most eight digits,
    // matching the maximum length.
    car->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), car));
    auto* spa = static_cast<QLineEdit*>(m_controls.value(QStringLiteral("EMPSPA")));
    spa->setMaxLength(10);
    spa->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), spa));
}

void TFormEmplChild::fillPickLists()
{
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it) {
        auto* box = qobject_cast<QComboBox*>(it.value());
        // Only combo boxes whose field the helper has a list for are refilled.
        const personnel::LookupList* list = box ? m_helper->listOfField(it.key()) : nullptr;
        if (!list)
            continue;
        box->clear();
        // A blank first entry with empty data lets a field show no value; fieldText then returns
        // an empty string.
        box->addItem(QString(), QString());
        for (int i = 0; i < list->size(); ++i)
            box->addItem(list->items.at(i), list->keys.at(i));
    }
}

void TFormEmplChild::setFieldText(const QString& field, const QString& text)
{
    QWidget* w = m_controls.value(field);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // The stored value is matched against the entries' keys, not their captions, after
        // trimming.
        int i = c->findData(text.trimmed());
        if (i < 0 && !text.trimmed().isEmpty()) {
            // A stored value no list knows (any longer) stays as it is.
            c->addItem(text.trimmed(), text.trimmed());
            i = c->count() - 1;
        }
        // qMax picks the blank first entry when the text is empty and matched nothing.
        c->setCurrentIndex(qMax(0, i));
    } else if (auto* d = qobject_cast<QDateEdit*>(w)) {
        // Only the first ten characters are parsed as an ISO date, so a stored date followed by a
        // time still reads. Anything unparsable shows as no date.
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        d->setDate(date.isValid() ? date : kNoDate);
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
        // Only "True", in any letter case, checks the box; fieldText writes back "True" or
        // "False".
        b->setChecked(text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
    }
}

QString TFormEmplChild::fieldText(const QString& field) const
{
    QWidget* w = m_controls.value(field);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentData().toString();
    if (auto* d = qobject_cast<QDateEdit*>(w))
        return d->date() == kNoDate ? QString() : d->date().toString(Qt::ISODate);
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    return {};
}

personnel::EmployeeRecord TFormEmplChild::currentRecord() const
{
    // Starts from the loaded record, so values with no widget, such as the photo name and ntd,
    // carry over; each widget's value then overwrites its field.
    personnel::EmployeeRecord r = m_record;
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it)
        r.set(it.key(), fieldText(it.key()));
    return r;
}

void TFormEmplChild::showRecord(const personnel::EmployeeRecord& record)
{
    // m_loading keeps dateChanged and the other handlers from treating the values put in here as
    // user edits.
    m_loading = true;
    m_record = record;
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it)
        setFieldText(it.key(), record.value(it.key()));
    m_loading = false;
    // The photo comes after the fields because showPhoto reads the department and name from the
    // widgets.
    showPhoto();
}

void TFormEmplChild::SetDataSource(GridView* grid)
{
    m_grid = grid;
    m_nav->setGrid(grid);
    // Grid rows are followed only while browsing, so moving in the grid cannot throw away an
    // insert or edit in progress.
    if (grid && grid->selectionModel()) {
        connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
            if (m_state == State::Browse)
                loadCurrentRow();
        });
    }
    loadCurrentRow();
}

void TFormEmplChild::loadCurrentRow()
{
    personnel::EmployeeRecord r;
    ListModel* model = m_grid ? m_grid->listModel() : nullptr;
    const int row = m_grid ? m_grid->currentIndex().row() : -1;
    if (model && row >= 0) {
        // EMPNTD is the key by which the full stored record is read. With no grid, no current row,
        // no stored record or a read error, an empty record is shown.
        const QVariant ntd = model->value(row, QStringLiteral("EMPNTD"));
        try {
            if (auto stored = personnel::loadEmployee(connection(), ntd.toLongLong()))
                r = *stored;
        } catch (const data::DbError& e) {
            ShowInfo(readErrorText(e), this);
        }
    }
    showRecord(r);
    // The remembered work number and department change only for a stored record (non-zero ntd).
    if (r.ntd) {
        m_lastWorkNumber = r.value(QStringLiteral("EMPLID"));
        m_lastDepartment = r.value(QStringLiteral("EMPDEP")).trimmed();
    }
}

bool TFormEmplChild::mayChange() const
{
    return rights().has(access::Right::Add) || rights().has(access::Right::Modify);
}

void TFormEmplChild::startNew()
{
    // The record shown before a new one is kept only when coming from Browse. During continuous
    // entry it is the record just posted, which cancel then returns to.
    if (m_state == State::Browse)
        m_beforeInsert = m_record;
    personnel::EmployeeRecord r;
    // A new record takes the current department when there is one, the default rule in EMPATT and
    // today as entry date, then the configured defaults.
    const QString dep = currentDepartment().code.trimmed();
    if (!dep.isEmpty())
        r.set(QStringLiteral("EMPDEP"), dep);
    r.set(QStringLiteral("EMPATT"), QString::fromLatin1(personnel::kDefaultRule));
    r.setDate(QStringLiteral("EMPENT"), QDate::currentDate());
    // DefaultClass and DefaultRest of config.ini.
    personnel::NewEmployeeDefaults defaults;
    // Without a factory instance the defaults stay default-constructed.
    if (TFactoryEx::instance())
        defaults = personnel::NewEmployeeDefaults::fromConfiguration(factory().configuration());
    personnel::applyNewEmployeeDefaults(r, defaults, QDate::currentDate());
    showRecord(r);
    setState(State::Insert);
    m_pages->setCurrentIndex(0);
    if (QWidget* w = m_controls.value(QStringLiteral("EMPLID")))
        w->setFocus();
}

void TFormEmplChild::insert()
{
    if (!mayWrite(access::Right::Add))
        return;
    // Inserting while editing first posts. If that post is refused, the edit stays open and no new
    // record starts.
    if (isEditing() && !post())
        return;
    startNew();
}

void TFormEmplChild::edit()
{
    // Editing needs a stored record (non-zero ntd) and the modify right.
    if (m_state != State::Browse || !m_record.ntd || !mayWrite(access::Right::Modify))
        return;
    setState(State::Edit);
}

void TFormEmplChild::userChanged()
{
    // Values put in by code, and edits while already inserting or editing, need no state change.
    if (m_loading || m_state != State::Browse)
        return;
    if (!m_record.ntd || !mayWrite(access::Right::Modify)) {
        loadCurrentRow(); // nothing to change, or no right to: the stored values come back
        return;
    }
    setState(State::Edit);
}

bool TFormEmplChild::post()
{
    if (m_state == State::Browse)
        return true;
    const bool inserting = m_state == State::Insert;
    personnel::EmployeeRecord r = currentRecord();
    // Without a factory instance an empty period is passed.
    const data::Period period = TFactoryEx::instance() ? loginContext().Period : data::Period{};
    personnel::SaveCheck check;
    try {
        // saveEmployee receives r itself. The refusal branch below copies the values of four
        // fields back from r into the boxes, so a refused save can still have normalised them.
        check = personnel::saveEmployee(connection(), period, r, QDate::currentDate());
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    if (!check.ok) {
        // The normalised values stay in the boxes, the record in editing.
        m_loading = true;
        for (const QString& f :
            {QStringLiteral("EMPCAR"), QStringLiteral("EMPSPA"), QStringLiteral("EMPATT"), QStringLiteral("EMPENT")})
            setFieldText(f, r.value(f));
        m_loading = false;
        ShowInfo(check.message, this);
        // The field the check names gets focus, after switching to the tab that contains it.
        if (QWidget* w = m_controls.value(check.field)) {
            for (int i = 0; i < m_pages->count(); ++i)
                if (m_pages->widget(i)->isAncestorOf(w))
                    m_pages->setCurrentIndex(i);
            w->setFocus();
        }
        return false;
    }
    m_lastWorkNumber = r.value(QStringLiteral("EMPLID"));
    m_lastDepartment = r.value(QStringLiteral("EMPDEP")).trimmed();
    // After a successful save the record becomes the shown, browsed one. On an insert, startNew
    // then begins the next record, and because the state is Browse again it keeps this saved
    // record in m_beforeInsert.
    m_record = r;
    setState(State::Browse);
    showRecord(r);
    m_beforeInsert = r;
    if (inserting)
        startNew(); // continuous entry
    return true;
}

void TFormEmplChild::cancel()
{
    if (m_state == State::Browse)
        return;
    const bool inserting = m_state == State::Insert;
    setState(State::Browse);
    // A cancelled new row gives way to the row shown before it (after
    // continuous entry: the one saved last); a cancelled change shows the
    // stored values again.
    if (!inserting)
        showRecord(m_record);
    else if (m_beforeInsert.ntd)
        showRecord(m_beforeInsert);
    else
        loadCurrentRow();
}

void TFormEmplChild::setState(State s)
{
    m_state = s;
    m_nav->updateButtons();
}

void TFormEmplChild::showPhoto()
{
    // Cleared first so a failed lookup leaves no stale path behind.
    m_photoFile.clear();
    QString folder;
    const QString dep = fieldText(QStringLiteral("EMPDEP")).trimmed();
    try {
        if (!dep.isEmpty())
            folder = QString::fromStdString(data::departmentFolder(connection(), dep.toStdString()));
    } catch (const data::DbError&) {
        // No folder: the photo is looked for in PHOTO/ itself.
    }
    // The path comes from personnel::photoPath using the application folder, the department
    // folder, the name in the box and the stored EMPPHO value. Only a file that exists and loads
    // as a picture is shown, scaled to the 120×150 box with its proportions kept.
    const QString path = personnel::photoPath(
        appFolder(), folder, fieldText(QStringLiteral("EMPNAM")), m_record.value(QStringLiteral("EMPPHO")));
    QPixmap picture;
    if (!path.isEmpty() && QFileInfo::exists(path) && picture.load(path)) {
        m_photoFile = path;
        m_photo->setPixmap(picture.scaled(m_photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        m_photo->setPixmap({});
        m_photo->setText(t("PhotoHint"));
    }
}

bool TFormEmplChild::choosePhoto(const QString& file)
{
    // Choosing a photo while browsing starts an edit under the same conditions as edit().
    if (m_state == State::Browse) {
        if (!m_record.ntd || !mayWrite(access::Right::Modify))
            return false;
        setState(State::Edit);
    }
    // A file name with no dot, that is without an extension, is refused.
    if (!QFileInfo(file).fileName().contains(QLatin1Char('.')))
        return false;
    QString folder, error;
    const QString dep = fieldText(QStringLiteral("EMPDEP")).trimmed();
    try {
        if (!dep.isEmpty())
            folder = QString::fromStdString(data::departmentFolder(connection(), dep.toStdString()));
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    const QString stored
        = personnel::storePhoto(appFolder(), folder, fieldText(QStringLiteral("EMPNAM")), file, &error);
    if (stored.isEmpty()) {
        // The message joins the fixed text with the reason storePhoto reported.
        ShowInfo(texts::joinTexts(t("EmplPhotoError"), QStringLiteral(": ") + error), this);
        return false;
    }
    // The stored name goes into m_record, which currentRecord starts from, so it is saved with the
    // next post.
    m_record.set(QStringLiteral("EMPPHO"), stored);
    showPhoto();
    return true;
}

void TFormEmplChild::computeAge()
{
    // Birth date and age are derived only while inserting or editing.
    if (m_state == State::Browse)
        return;
    personnel::EmployeeRecord r = currentRecord();
    // When applyBirthAndAge derives nothing it returns false and no box changes; otherwise only
    // the birth date and age boxes are updated.
    if (!personnel::applyBirthAndAge(r, QDate::currentDate()))
        return;
    setFieldText(QStringLiteral("EMPBIR"), r.value(QStringLiteral("EMPBIR")));
    setFieldText(QStringLiteral("EMPAGE"), r.value(QStringLiteral("EMPAGE")));
}

bool TFormEmplChild::eventFilter(QObject* watched, QEvent* event)
{
    // A double-click on the photo opens a file dialog. The event is consumed whether or not a file
    // was chosen.
    if (watched == m_photo && event->type() == QEvent::MouseButtonDblClick) {
        const QString file = QFileDialog::getOpenFileName(
            this, t("PhotoHint"), QString(), QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp)"));
        if (!file.isEmpty())
            choosePhoto(file);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        // While a pick list's popup is open, the keys belong to the popup for choosing an entry.
        const bool popupOpen = qobject_cast<QComboBox*>(w) && static_cast<QComboBox*>(w)->view()->isVisible();
        if (w && !popupOpen && m_focusOrder.contains(w)) {
            // Return or Enter in the ID number box first derives birth date and age, then moves on
            // like any other field.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && w == m_controls.value(QStringLiteral("EMPIDC")))
                computeAge();
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down
                || key->key() == Qt::Key_Up) {
                const bool back = key->key() == Qt::Key_Up;
                // Searches m_focusOrder for the next visible, enabled field, wrapping around.
                // Adding size - 1 modulo size steps back one place: with the 31 fields, Up from
                // index 0 gives (0 + 30) % 31 = 30. The loop is bounded by the size, so it ends
                // even if no field qualifies.
                qsizetype i = m_focusOrder.indexOf(w);
                for (qsizetype n = 0; n < m_focusOrder.size(); ++n) {
                    i = (i + (back ? m_focusOrder.size() - 1 : 1)) % m_focusOrder.size();
                    QWidget* next = m_focusOrder.at(i);
                    if (next->isVisibleTo(this) && next->isEnabled()) {
                        // Switches to the tab containing the field before giving it focus.
                        for (int p = 0; p < m_pages->count(); ++p)
                            if (m_pages->widget(p)->isAncestorOf(next))
                                m_pages->setCurrentIndex(p);
                        next->setFocus();
                        break;
                    }
                }
                // The key is consumed, so for example Down in a pick list moves to the next field
                // instead of changing the entry.
                return true;
            }
        }
    }
    return TSenBasic::eventFilter(watched, event);
}

void TFormEmplChild::showEvent(QShowEvent* event)
{
    TSenBasic::showEvent(event);
    // Each time the editor is shown, focus starts in the work number box.
    if (QWidget* w = m_controls.value(QStringLiteral("EMPLID")))
        w->setFocus();
}

void TFormEmplChild::done(int r)
{
    // The dialog closes only when ConfirmPendingEdit returns true for the navigator; otherwise it
    // stays open with its state unchanged.
    if (!ConfirmPendingEdit(m_nav))
        return;
    TSenBasic::done(r);
}

} // namespace horalog::ui
