#pragma once
// The navigation panel of the main window: the background picture with the
// twelve navigation labels (each triggers the main window's action of the
// same function) and the four arrow pictures that nudge the labels. The
// label layout is kept in config.ini by the main window.

#include <QLabel>
#include <QSize>
#include <QStringList>
#include <QVector>
#include <QWidget>

namespace horalog::app {

class TFMain;

// Layout record of a navigation label.
struct LabelRecord {
    QString name;
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
};

// The background picture with the twelve navigation labels and the four
// arrow pictures that nudge them.
class NavigationPanel : public QWidget {
    Q_OBJECT
public:
    NavigationPanel(TFMain* main, QWidget* parent);

    static const QStringList& labelNames();
    QLabel* label(const QString& name) const;
    QVector<LabelRecord> layout() const { return m_current; }
    QVector<LabelRecord> creationLayout() const { return m_created; }
    void nudge(int dLeft, int dTop);
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void capture();

    TFMain* m_main;
    QVector<LabelRecord> m_current;
    QVector<LabelRecord> m_created;
    QSize m_area;
    QSize m_screenAtCreation;
    int m_topInc = 0;
    int m_leftInc = 0;
};

} // namespace horalog::app
