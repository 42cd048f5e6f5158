/*
 * Builds the main window's start page: a painted background with twelve clickable labels laid out
 * from a fixed design table, and four small arrow labels that shift every label by one pixel. Each
 * label's geometry is kept as a LabelRecord in m_current (the live layout) and m_created (the
 * design layout). place() draws each record plus the m_leftInc/m_topInc offsets. A resize rescales
 * m_current through relayout(), which reads the placed geometry back with capture(); a change of
 * primary screen restores the design layout instead. The panel filters its labels' mouse releases
 * to either nudge the layout or trigger the main window's action named by the label's "navAction"
 * property.
 */
#include "app/navigationpanel.h"

#include "app/mainwindow.h"
#include "ui/base/factory.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScreen>

#include <cmath>

namespace horalog::app {

namespace {

// Label name, action, design rectangle on a 900 x 520 area.
struct NavDef {
    const char* label;
    const char* action;
    // x, y, width and height on the design area; the constructor stores x as the record's left and
    // y as its top.
    QRect rect;
};
// paintEvent addresses these entries by index (0–2, 3–7, 8, 9–11) to draw its flow groups, so
// reordering or inserting entries changes the arrows drawn.
const NavDef kNav[] = {
    {"lblDevice", "ActDevDJ", {40, 80, 128, 44}},
    {"lblEmpl", "ActEmp", {40, 200, 128, 44}},
    {"lblDept", "ActDep", {40, 320, 128, 44}},
    {"lblRule", "ActRul", {250, 40, 128, 44}},
    {"lblClass", "ActCla", {250, 125, 128, 44}},
    {"lblPb", "ActiPB", {250, 210, 128, 44}},
    {"lblQJ", "ActQJ", {250, 295, 128, 44}},
    {"lblPunchEditting", "ActiBK", {250, 380, 128, 44}},
    {"lblSjfx", "ActSjfx", {460, 210, 128, 44}},
    {"lblOrgData", "ActOrg", {670, 110, 128, 44}},
    {"lblDailyReport", "ActDay", {670, 210, 128, 44}},
    {"lblMonthReport", "ActMon", {670, 310, 128, 44}},
};
// Starting value of m_area, so the first relayout scales the design rectangles by the real size
// over 900 x 520.
const QSize kDesignArea(900, 520);

QSize screenSize()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    // Falls back to 1024 x 768 when there is no primary screen, so comparisons with the stored
    // screen size still have a value.
    return s ? s->size() : QSize(1024, 768);
}

} // namespace

NavigationPanel::NavigationPanel(TFMain* main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_area(kDesignArea)
    , m_screenAtCreation(screenSize())
{
    setObjectName(QStringLiteral("Image1"));
    const settings::Configuration& cfg = ui::factory().configuration();
    m_topInc = cfg.TopInc;
    m_leftInc = cfg.LeftInc;
    // When the screen size recorded in the configuration differs from the current screen, the
    // stored vertical offset is replaced by 10 on an 800-pixel-wide screen and by -20 on any
    // other, while the horizontal offset from the configuration is kept. The new size goes into
    // the in-memory configuration only; nothing is saved here.
    if (QSize(cfg.ScreenWidth, cfg.ScreenHeight) != m_screenAtCreation) {
        m_topInc = m_screenAtCreation.width() == 800 ? 10 : -20;
        ui::factory().configuration().ScreenWidth = m_screenAtCreation.width();
        ui::factory().configuration().ScreenHeight = m_screenAtCreation.height();
    }
    for (const NavDef& d : kNav) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(d.label));
        l->setAlignment(Qt::AlignCenter);
        l->setCursor(Qt::PointingHandCursor);
        // eventFilter reads this property on each click to find the action to trigger.
        l->setProperty("navAction", QString::fromLatin1(d.action));
        l->setStyleSheet(
            QStringLiteral("QLabel{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #ffffff,stop:1 #e4eefa);"
                           "border:1px solid #7fa6d6;border-radius:8px;color:#17406f;font-size:14px;font-weight:bold;}"
                           "QLabel:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #fffbe9,stop:1 #ffe7a8);"
                           "border-color:#d69a2d;color:#6a4200;}"
                           "QLabel:disabled{background:#eef1f5;border:1px dashed #b9c3cf;color:#9aa4b0;}"));
        // Routes the label's events through eventFilter, where a mouse release becomes a click.
        l->installEventFilter(this);
        // A function the operator may not use is greyed out, as its action is.
        if (QAction* a = m_main->action(QString::fromLatin1(d.action))) {
            // Copies the action's enabled state onto the label and switches to an arrow cursor
            // while it is disabled; it runs once now and again on every changed signal, and the
            // connection ends with the label.
            auto follow = [l, a] {
                l->setEnabled(a->isEnabled());
                l->setCursor(a->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
            };
            follow();
            connect(a, &QAction::changed, l, follow);
        }
        // LabelRecord's member order is name, top, left, width, height, so top is given before
        // left here. Both lists start equal; resizing never touches m_created, so a screen change
        // can restore it.
        const LabelRecord r{l->objectName(), d.rect.top(), d.rect.left(), d.rect.width(), d.rect.height()};
        m_current << r;
        m_created << r;
    }
    // The four arrows at the bottom left nudge the labels.
    const char* arrows[4][2] = {{"Image2", "◀"}, {"Image3", "▶"}, {"Image4", "▲"}, {"Image5", "▼"}};
    // The arrows get no LabelRecord; place() positions them on their own, unaffected by the
    // offsets.
    for (int i = 0; i < 4; ++i) {
        auto* a = new QLabel(QString::fromUtf8(arrows[i][1]), this);
        a->setObjectName(QString::fromLatin1(arrows[i][0]));
        a->setAlignment(Qt::AlignCenter);
        a->setFixedSize(18, 18);
        a->setCursor(Qt::PointingHandCursor);
        a->setStyleSheet(QStringLiteral("QLabel{color:#6b85a6;font-size:10px;} QLabel:hover{color:#17406f;}"));
        a->installEventFilter(this);
    }
    place();
}

const QStringList& NavigationPanel::labelNames()
{
    // Built once on first call, in kNav order.
    static const QStringList names = [] {
        QStringList n;
        for (const NavDef& d : kNav)
            n << QString::fromLatin1(d.label);
        return n;
    }();
    return names;
}

// Searches every QLabel descendant, the arrow labels included, and answers the first whose name
// matches, or null when none does.
QLabel* NavigationPanel::label(const QString& name) const
{
    // Labels are looked up by their upper-cased name.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->objectName().toUpper() == name.toUpper())
            return l;
    return nullptr;
}

void NavigationPanel::place()
{
    // Each record is drawn at its stored position plus the current offsets; a record whose label
    // is not found is skipped.
    for (const LabelRecord& r : m_current)
        if (QLabel* l = label(r.name))
            l->setGeometry(r.left + m_leftInc, r.top + m_topInc, r.width, r.height);
    const char* arrows[4] = {"Image2", "Image3", "Image4", "Image5"};
    // The arrows sit in a row 20 pixels apart at the bottom left, at x = 6, 26, 46 and 66 and 24
    // pixels above the current bottom edge.
    for (int i = 0; i < 4; ++i)
        if (auto* a = findChild<QLabel*>(QString::fromLatin1(arrows[i])))
            a->move(6 + i * 20, height() - 24);
    update();
}

void NavigationPanel::capture()
{
    // Inverse of place(): the actual label geometry minus the offsets goes back into m_current, so
    // any size a label did not take is what the next scaling starts from.
    for (LabelRecord& r : m_current)
        if (QLabel* l = label(r.name)) {
            r.left = l->x() - m_leftInc;
            r.top = l->y() - m_topInc;
            r.width = l->width();
            r.height = l->height();
        }
}

void NavigationPanel::relayout()
{
    const QSize area = size();
    // A zero-size panel leaves the layout and m_area unchanged, which avoids scale factors of
    // zero.
    if (area.isEmpty())
        return;
    if (screenSize() == m_screenAtCreation) {
        // Scales from the previous size m_area to the new one, with qMax keeping each divisor at
        // least 1. Example: going from 900 to 1350 wide gives sx = 1.5, so lblDevice's left of 40
        // becomes 60 and its width of 128 becomes 192. The offsets themselves are not scaled.
        const double sx = double(area.width()) / qMax(1, m_area.width());
        const double sy = double(area.height()) / qMax(1, m_area.height());
        for (LabelRecord& r : m_current) {
            r.left = int(std::lround(r.left * sx));
            r.width = int(std::lround(r.width * sx));
            r.top = int(std::lround(r.top * sy));
            r.height = int(std::lround(r.height * sy));
        }
        place();
        capture();
    } else {
        // After a change of primary screen the scaled layout is dropped: the design rectangles
        // come back unscaled with zero offsets, and the new screen size is saved with offsets 0,
        // 0.
        m_current = m_created;
        m_screenAtCreation = screenSize();
        m_topInc = 0;
        m_leftInc = 0;
        place();
        capture();
        ui::factory().configuration().ScreenWidth = m_screenAtCreation.width();
        ui::factory().configuration().ScreenHeight = m_screenAtCreation.height();
        ui::factory().config().SaveScreenLayout(m_screenAtCreation.width(), m_screenAtCreation.height(), 0, 0);
    }
    // Remembered so the next resize scales relative to this size and not to the design area.
    m_area = area;
}

void NavigationPanel::nudge(int dLeft, int dTop)
{
    // Offsets accumulate; each arrow click moves all twelve labels by one pixel and saves the
    // offsets at once, together with the screen size they belong to.
    m_leftInc += dLeft;
    m_topInc += dTop;
    place();
    settings::Configuration& cfg = ui::factory().configuration();
    cfg.TopInc = m_topInc;
    cfg.LeftInc = m_leftInc;
    ui::factory().config().SaveScreenLayout(
        m_screenAtCreation.width(), m_screenAtCreation.height(), m_topInc, m_leftInc);
}

void NavigationPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every resize, including the panel's first layout, goes through relayout.
    relayout();
}

bool NavigationPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only mouse releases are handled. A release on any watched label is consumed, even when no
    // action matches its navAction property.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* l = qobject_cast<QLabel*>(watched);
        // A watched object that is not a QLabel lets the event pass on unchanged.
        if (!l)
            return false;
        const QString n = l->objectName();
        // The four arrow names map to left, right, up and down by one pixel; y grows downward, so
        // up is -1.
        if (n == QLatin1String("Image2"))
            nudge(-1, 0);
        else if (n == QLatin1String("Image3"))
            nudge(1, 0);
        else if (n == QLatin1String("Image4"))
            nudge(0, -1);
        else if (n == QLatin1String("Image5"))
            nudge(0, 1);
        else if (QAction* a = m_main->action(l->property("navAction").toString()))
            a->trigger();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void NavigationPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(0xf4, 0xf8, 0xfd));
    bg.setColorAt(1, QColor(0xdc, 0xe8, 0xf6));
    p.fillRect(rect(), bg);
    // A faint clock face as the picture's watermark.
    const QPointF c(width() * 0.86, height() * 0.80);
    const qreal rr = qMin(width(), height()) * 0.22;
    p.setPen(QPen(QColor(0x2f, 0x6f, 0xc0, 26), rr * 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, rr, rr);
    for (int i = 0; i < 12; ++i) {
        // Steps of 30 degrees; (sin a, -cos a) puts a = 0 at twelve o'clock and turns clockwise
        // because y grows downward. Each tick runs from 78% to 90% of the radius.
        const qreal a = i * M_PI / 6;
        p.drawLine(
            c + QPointF(std::sin(a), -std::cos(a)) * rr * 0.78, c + QPointF(std::sin(a), -std::cos(a)) * rr * 0.9);
    }
    // Two hands: one straight up to 60% of the radius, one towards the lower right.
    p.drawLine(c, c + QPointF(0, -rr * 0.6));
    p.drawLine(c, c + QPointF(rr * 0.45, rr * 0.15));

    // Flow lines: devices and personnel -> attendance -> analysis -> reports.
    const QVector<QVector<int>> groups = {{0, 1, 2}, {3, 4, 5, 6, 7}, {8}, {9, 10, 11}};
    QPen line(QColor(0x6b, 0x93, 0xc9), 2);
    p.setPen(line);
    p.setBrush(QColor(0x6b, 0x93, 0xc9));
    auto geo = [this](int i) -> QRect {
        QLabel* l = label(QString::fromLatin1(kNav[i].label));
        return l ? l->geometry() : QRect();
    };
    for (int g = 0; g + 1 < groups.size(); ++g) {
        int right = 0, left = INT_MAX;
        for (int i : groups[g])
            right = qMax(right, geo(i).right());
        for (int i : groups[g + 1])
            left = qMin(left, geo(i).left());
        // The vertical bus sits halfway between the rightmost right edge of one group and the
        // leftmost left edge of the next. In the design layout, group 0 ends at 40 + 128 - 1 = 167
        // (QRect::right is inclusive) and group 1 starts at 250, so the bus is at x = 208.
        const int bus = (right + left) / 2;
        int top = INT_MAX, bottom = 0;
        for (int i : groups[g]) {
            const int y = geo(i).center().y();
            p.drawLine(QPoint(geo(i).right() + 2, y), QPoint(bus, y));
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
        for (int i : groups[g + 1]) {
            const int y = geo(i).center().y();
            // Target lines stop 6 pixels short of the label; the filled triangle, with its tip 2
            // pixels short and its base 10 pixels short and 10 high, covers the gap.
            p.drawLine(QPoint(bus, y), QPoint(geo(i).left() - 6, y));
            QPolygon head;
            head << QPoint(geo(i).left() - 2, y) << QPoint(geo(i).left() - 10, y - 5)
                 << QPoint(geo(i).left() - 10, y + 5);
            p.drawPolygon(head);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
        // Joins the highest and lowest centre lines of both groups, so every stub meets the bus.
        p.drawLine(QPoint(bus, top), QPoint(bus, bottom));
    }
}

} // namespace horalog::app
