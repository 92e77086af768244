#include "OwedStops.h"

#include "BusTransport.h"
#include "Protocol.h"
#include "SerialPort.h"

#include <QScopeGuard>

#include <algorithm>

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

QString OwedStops::offer(BusTransport& bus, const QString& address, double timeout, protocol::Rejection mode)
{
    if (address.isEmpty() || m_offering || (bus.usbMode() ? bus.USBHandle == 0 : !bus.serial().isOpen()))
        return QString();
    m_offering = true;
    const auto done = qScopeGuard([this] { m_offering = false; });
    // The windows that own the port select units themselves: the line's own
    // record knows what is selected, the transport may not.
    const QString before = QString::fromLatin1(bus.startedCommands().selection());
    if (before != address)
        bus.einheit_waehlen(address);
    const QString answer = bus.senden_empfangen(protocol::Stop, timeout, mode);
    if (before != address && !before.isEmpty())
        bus.einheit_waehlen(before);
    // Any status but none: the unit took the stop (a refusal still means it
    // heard the line and is not moving on a command of ours).
    if (protocol::replyStatus(answer) != protocol::ReplyStatus::None) {
        m_answers.insert(address, answer);
        settle(address);
    }
    return answer;
}

namespace {
bool answered(const QString& answer)
{
    return protocol::replyStatus(answer) != protocol::ReplyStatus::None;
}
}  // namespace

bool OwedStops::offerNext(BusTransport& bus)
{
    if (m_owed.isEmpty() || m_offering)
        return false;
    if (m_next >= m_owed.size())
        m_next = 0;
    const QString address = m_owed.at(m_next);
    const bool took = answered(offer(bus, address, OfferTimeout));
    if (!took)
        ++m_next;
    return took;
}

QString OwedStops::stopNow(BusTransport& bus, const QString& address, double timeout, protocol::Rejection mode)
{
    owe(address);
    return offer(bus, address, timeout, mode);
}

void OwedStops::offerAll(BusTransport& bus)
{
    const QStringList owed = m_owed;
    for (const QString& address : owed)
        offer(bus, address, OfferTimeout);
}

void OwedStops::stopAll(BusTransport& bus, const QStringList& units)
{
    QStringList all = units;
    for (const QString& address : m_owed)
        if (!all.contains(address))
            all << address;
    for (const QString& address : all)
        if (!address.isEmpty())
            offer(bus, address, protocol::DefaultTimeout);
}

int OwedStops::offerPeriodMs() const
{
    if (m_owed.isEmpty())
        return 0;
    // A tenth to spare for the offers' own time and the timer's lateness.
    return std::max(1, int(OfferInterval * 900.0) / int(m_owed.size()));
}
