/*
 * Wraps one FpLib for a single connection kind and owns the byte areas that each command fills.
 * Serial and USB links open and close through separate library calls, and Close picks the pair
 * that matches the stored kind. Every command goes through send. On a serial line send brackets
 * the command between Start_Com and Stop_Com using the shared port work area. A list command also
 * decodes its block into the user array and records how many of those words the reply really held.
 */
#include "tfplibex.h"

#include "devices/macinfo.h"

namespace horalog::devices::m6 {

namespace {
QString textOfArea(const QByteArray& area)
{
    // The text ends at the first NUL byte, or at the end of the area when it has none.
    const qsizetype end = area.indexOf('\0');
    return QString::fromUtf8(area.constData(), end < 0 ? area.size() : end);
}
} // namespace

TFPLibEx::TFPLibEx(int connectionKind)
    : m_kind(connectionKind)
    , m_reply(kAreaSize, '\0')
    , m_block(kAreaSize, '\0')
    , m_portArea(kAreaSize, '\0')
    , m_listReply(kListReplySize, '\0')
    , m_listBlock(kListBlockWords * 4, '\0')
    , m_userArray(kUserArrayWords, 0)
{
}

TFPLibEx::~TFPLibEx()
{
    // Close does nothing when the kind is neither serial nor USB.
    Close();
}

bool TFPLibEx::OpenSerial(int portNumber, int baudRate)
{
    return m_lib.Veltro_LIB_Open_Com(QStringLiteral("COM%1").arg(portNumber), QString::number(baudRate));
}

bool TFPLibEx::OpenUsb()
{
    return m_lib.Veltro_LIB_Open_USB();
}

void TFPLibEx::Close()
{
    if (m_kind == kSerialLine)
        m_lib.Veltro_LIB_Close_Com();
    else if (m_kind == kUsb)
        m_lib.Veltro_LIB_Close_USB();
}

int TFPLibEx::send(const TCommandRec& rec, QByteArray& reply, QByteArray& block)
{
    if (m_kind == kSerialLine) {
        // Start and Stop surround each command, so a serial command never runs outside this pair.
        m_lib.Veltro_LIB_Start_Com(rec.MachineNumber, m_portArea);
        const int result = m_lib.Veltro_LIB_Send_Command(rec.Command, rec.MachineNumber, rec.Data, reply, block);
        m_lib.Veltro_LIB_Stop_Com(rec.MachineNumber, m_portArea);
        return result;
    }
    if (m_kind == kUsb)
        return m_lib.Veltro_LIB_Send_USBCommand(rec.Command, rec.MachineNumber, rec.Data, reply, block);
    // Callers compare this result against kSuccess.
    return -1;
}

bool TFPLibEx::SendCommand(const TCommandRec& rec)
{
    // The reply area is cleared first so that a shorter reply leaves no text from the previous one
    // before the NUL.
    m_reply.fill('\0');
    return send(rec, m_reply, m_block) == FpLib::kSuccess;
}

bool TFPLibEx::SendListCommand(const TCommandRec& rec)
{
    m_listReply.fill('\0');
    m_listBlock.fill('\0');
    if (send(rec, m_listReply, m_listBlock) != FpLib::kSuccess) {
        m_userArrayFilled = 0;
        return false;
    }
    // Words are little-endian on the wire, as the device stores them.
    const auto* p = reinterpret_cast<const unsigned char*>(m_listBlock.constData());
    // All 750 words are decoded, even from a short block. The words past a short reply are the
    // zeros left by the fill above.
    for (int i = 0; i < kUserArrayWords; ++i)
        m_userArray[i] = std::uint32_t(p[4 * i]) | (std::uint32_t(p[4 * i + 1]) << 8)
            | (std::uint32_t(p[4 * i + 2]) << 16) | (std::uint32_t(p[4 * i + 3]) << 24);
    // For example, a 2000-byte block gives 500 words, and a 4000-byte block is capped at 750.
    m_userArrayFilled = std::min(kUserArrayWords, m_lib.lastBlockSize() / 4);
    return true;
}

QString TFPLibEx::replyText() const
{
    return textOfArea(m_reply);
}

QString TFPLibEx::listReplyText() const
{
    return textOfArea(m_listReply);
}

} // namespace horalog::devices::m6
