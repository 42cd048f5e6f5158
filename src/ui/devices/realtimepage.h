#pragma once
// tbsRealCollect ("实时采集"): the real-time page of the device manager.
// Starts and stops the real-time server (THMRealSvr) on the port of EdPort
// (7005), lists every punch received (机号, 登记号码, 姓名, 打卡时间, IP地址,
// 进出模式), tells the ticked network M9 devices where the server listens
// (edIp, EdPort), and rebuilds the received days in the background every
// 180 seconds while it listens, once when it starts and once more when it
// stops or the page closes. When horalog-collector of the same home folder
// already listens on the port, the page says so instead of competing for
// it. TFRealCollect shows the page alone until the device manager hosts it.

#include "realtime/dayrebuilder.h"
#include "realtime/thmrealsvr.h"
#include "ui/base/basewindows.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace horalog::ui {

class TRealCollectPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultPort = 7005;

    // openDatabase: a connection of the server's own and one of the
    // rebuild's (the factory's batch connections when not given).
    explicit TRealCollectPage(
        QWidget* parent = nullptr, realtime::ConnectionFactory openDatabase = {}, QString appFolder = {});
    ~TRealCollectPage() override;

    // The device manager tells its ticked online M9 network devices the
    // address and port (SetServerAddress); without it the button is off. It
    // answers true when every device took them (it reports failures itself;
    // the page says "设置成功!" only then).
    using ServerInfoSetter = std::function<bool(const QString& address, int port)>;
    void setServerInfoSetter(ServerInfoSetter setter);

    // The three buttons.
    void openRealCollect();
    void stopRealCollect();
    void setDeviceServerInfo();
    // What closing the device manager does: stop, and a last rebuild.
    void closePage();

    realtime::THMRealSvr* server() const { return m_server.get(); }
    realtime::DayRebuilder* rebuilder() const { return m_rebuilder.get(); }
    QTreeWidget* list() const { return m_list; }
    QLineEdit* addressEdit() const { return m_ip; }
    QSpinBox* portEdit() const { return m_port; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* serverInfoButton() const { return m_setInfo; }
    // Says when horalog-collector listens on the port; refreshed as the port changes.
    QLabel* collectorLabel() const { return m_collector; }
    void refreshCollectorState();

    // The first IPv4 address of this computer that is not the loopback one.
    static QString localIPAddress();

private:
    void addRow(const realtime::ReceivedPunch& punch);

    QString m_appFolder;
    std::unique_ptr<realtime::THMRealSvr> m_server;
    std::unique_ptr<realtime::DayRebuilder> m_rebuilder;
    ServerInfoSetter m_setter;
    QTreeWidget* m_list;
    QLineEdit* m_ip;
    QSpinBox* m_port;
    QPushButton* m_open;
    QPushButton* m_stop;
    QPushButton* m_setInfo;
    QLabel* m_collector;
};

// The page alone in a window ("实时采集").
class TFRealCollect : public TSenBasic {
    Q_OBJECT
public:
    explicit TFRealCollect(QWidget* parent = nullptr);
    TRealCollectPage* page() const { return m_page; }

protected:
    void done(int r) override;

private:
    TRealCollectPage* m_page;
};

} // namespace horalog::ui
