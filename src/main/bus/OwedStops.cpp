#include "OwedStops.h"

#include "BusTransport.h"
#include "Protocol.h"
#include "SerialPort.h"

void OwedStops::owe(const QString& address)
{
    if (address.isEmpty() || m_owed.contains(address))
        return;
    const bool wasEmpty = m_owed.isEmpty();
    m_owed << address;
    if (wasEmpty && changed)
        changed();
}

void OwedStops::settle(const QString& address)
{
    const int at = int(m_owed.indexOf(address));
    if (at < 0)
        return;
    m_owed.removeAt(at);
    if (m_next > at)
        --m_next;
    if (m_owed.isEmpty() && changed)
        changed();
}

bool OwedStops::owes(const QString& address) const
{
    return m_owed.contains(address);
}

bool OwedStops::offer(BusTransport& bus, const QString& address)
{
    if (!bus.usbMode() && !bus.serial().isOpen())
        return false;
    const QString before = bus.aktiveEinheit();
    if (before != address)
        bus.einheit_waehlen(address);
    const QString answer = bus.senden_empfangen(protocol::Stop, OfferTimeout, protocol::Rejection::Ignore);
    if (before != address && !before.isEmpty())
        bus.einheit_waehlen(before);
    // Any status but none: the unit took the stop (a refusal still means it
    // heard the line and is not moving on a command of ours).
    const bool answered = protocol::replyStatus(answer) != protocol::ReplyStatus::None;
    if (answered)
        settle(address);
    return answered;
}

bool OwedStops::offerNext(BusTransport& bus)
{
    if (m_owed.isEmpty())
        return false;
    if (m_next >= m_owed.size())
        m_next = 0;
    const QString address = m_owed.at(m_next);
    const bool answered = offer(bus, address);
    if (!answered)
        ++m_next;
    return answered;
}

void OwedStops::offerAll(BusTransport& bus)
{
    const QStringList owed = m_owed;
    for (const QString& address : owed)
        offer(bus, address);
}
