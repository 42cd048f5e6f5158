#pragma once

#include "fplib.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace horalog::devices::m6 {

// The command record handed to the wrapper; refilled before every command.
struct TCommandRec {
    std::int32_t Command = 0;
    std::int32_t MachineNumber = 0;
    QByteArray Data; // the data text
};

// Thin wrapper over FpLib for one connection kind (1 serial, 3 USB; any other
// kind makes every call a no-op that answers false). It owns the work areas:
// the 1024-byte reply text and block areas, the port work area, the 100-byte
// list reply area and the 3001-word list block whose first 750 words are the
// user array. (One set per object, not one for the whole program, so two
// devices can never overwrite each other's replies.)
class TFPLibEx {
public:
    static constexpr int kAreaSize = 1024;
    static constexpr int kListReplySize = 100;
    static constexpr int kListBlockWords = 3001;
    static constexpr int kUserArrayWords = 750;

    explicit TFPLibEx(int connectionKind);
    ~TFPLibEx();

    bool OpenSerial(int portNumber, int baudRate);
    bool OpenUsb();
    void Close();
    bool SendCommand(const TCommandRec& rec);
    bool SendListCommand(const TCommandRec& rec);

    int connectionKind() const { return m_kind; }
    QString replyText() const;
    QByteArray& blockArea() { return m_block; }
    QString listReplyText() const;
    const QList<std::uint32_t>& userArray() const { return m_userArray; }
    // How many user-array words the last list reply really carried (at most 750).
    int userArrayFilled() const { return m_userArrayFilled; }

    FpLib& lib() { return m_lib; }

private:
    int m_kind;
    FpLib m_lib;
    // One command over the open link; the library's result, -1 when no link
    // kind is set.
    int send(const TCommandRec& rec, QByteArray& reply, QByteArray& block);

    QByteArray m_reply;
    QByteArray m_block;
    QByteArray m_portArea;
    QByteArray m_listReply;
    QByteArray m_listBlock;
    QList<std::uint32_t> m_userArray;
    int m_userArrayFilled = 0;
};

} // namespace horalog::devices::m6
