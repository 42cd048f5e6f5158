#pragma once
// TStatusBarEx: a status bar of fixed-width text panels that also takes child
// widgets (a progress bar, a button) like any container.

#include <QList>
#include <QStatusBar>

class QLabel;

namespace horalog::ui {

class TStatusBarEx : public QStatusBar {
    Q_OBJECT
public:
    // widths: one panel per entry, in pixels; the last one stretches.
    explicit TStatusBarEx(const QList<int>& widths, QWidget* parent = nullptr);

    int panelCount() const { return m_panels.size(); }
    void setPanelText(int index, const QString& text); // 0-based; ignored out of range
    QString panelText(int index) const;
    // Puts a widget into the bar after the panels.
    void addChild(QWidget* w, int stretch = 0);

private:
    QList<QLabel*> m_panels;
};

} // namespace horalog::ui
