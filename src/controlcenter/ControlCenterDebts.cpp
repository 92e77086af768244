// What a control center owes the units it lost or left: the stop owed to a
// unit lost while its axis may move (kept with the transport's owed stops,
// which the main window offers until the unit answers), and the speeds and
// limits of a reference run cut off there, which the window itself writes
// back where the unit still holds what the run set. Also the link to the
// unit, which the lamp shows.

#include "ControlCenterCore.h"

#include "BusTransport.h"
#include "Protocol.h"

using namespace controlDesk;

bool ControlCenterCore::axisMayMove() const
{
    return flagpollen == 1 || FlagDauer != 0 || FlagIndexSuche == 1 ||
           (FlagGrafikInit >= 1 && Referenzphase != RefPhase::Start);
}

void ControlCenterCore::setLink(UnitLink link)
{
    const bool changed = m_link != link;
    m_link = link;
    sh_an_aus.colour = link == UnitLink::Online ? Green : link == UnitLink::Lost ? Red : Gray;
    // The initialisation window posts into this window's mailbox: it is
    // usable only while the mailbox is sent.
    if (changed)
        if (IInitWindow* iw = m_env.existingInitWindow(); iw && iw->CCIndex == Tag)
            iw->setUnitOnline(link == UnitLink::Online);
}

bool ControlCenterCore::offerStop(const QString& address, double timeout)
{
    if (address.isEmpty())
        return false;
    return showStop(address, bus().owedStops().offer(bus(), address, timeout, protocol::Rejection::Show));
}

bool ControlCenterCore::showStop(const QString& address, const QString& r)
{
    // Any status: the unit heard the stop (a refusal too).
    const bool answered = protocol::replyStatus(r) != protocol::ReplyStatus::None;
    if (address == unitAddress()) {
        lb_Fehler.text = QString(protocol::Stop) + QStringLiteral("--->") + (answered ? r : keine_Antwort);
        if (Fehlerzeile_gross == 1)
            fehlerliste_schreiben(1);
        m_shownStop = answered ? QString() : address;
    }
    return answered;
}

void ControlCenterCore::fileStop(const QString& address)
{
    if (!address.isEmpty())
        showStop(address,
                 bus().owedStops().stopNow(bus(), address, OwedStops::OfferTimeout, protocol::Rejection::Show));
}

void ControlCenterCore::followShownStop()
{
    if (m_shownStop.isEmpty() || bus().owedStops().owes(m_shownStop))
        return;
    if (m_shownStop == unitAddress()) {
        lb_Fehler.text = QString(protocol::Stop) + QStringLiteral("--->") + bus().owedStops().settledWith(m_shownStop);
        if (Fehlerzeile_gross == 1)
            fehlerliste_schreiben(1);
    }
    m_shownStop.clear();
}

void ControlCenterCore::unitLost(const QString& address)
{
    if (const auto owed = m_debts.find(address); owed != m_debts.end())
        owed->second.lost = true;
    if (axisMayMove()) {
        // The mailbox is not sent while the lamp is red: the stop is owed
        // until the unit answers it.
        fileStop(address);
        flagpollen = 0;
        FlagGrafikInit = 0;
        Referenzphase = RefPhase::Start;
        FlagIndexSuche = 0;
        m_indexCounter.reset();
        lb_indexanzeige.text = QStringLiteral("Index");
        cmd_IndexSuche.colour = lb_indexanzeige.colour = Gray;
        m_env.enableAll();
    }
    // A continuous run chosen before never starts by itself once the unit answers again.
    sl_dauer_Change(0);
    offlineControls(true);
}

bool ControlCenterCore::payDebt(const QString& address)
{
    const auto owed = m_debts.find(address);
    // A run cut off may have left its axis moving: it stops before the
    // values go back.
    if (bus().owedStops().owes(address) && !offerStop(address, 0)) {
        if (owed != m_debts.end())
            owed->second.lost = true;
        return false;
    }
    if (owed == m_debts.end())
        return true;
    const Debt debt = owed->second;
    struct Value
    {
        QString read, write;
        int digits;
        QString saved, opened;
    };
    const Value values[] = {
        {QStringLiteral("[1vP]"), QStringLiteral("[1VP"), 4, debt.values.vP, debt.opened.vP},
        {QStringLiteral("[1aP]"), QStringLiteral("[1AP"), 4, debt.values.aP, debt.opened.aP},
        {QStringLiteral("[1l5]"), QStringLiteral("[1L5"), 8, debt.values.l5, debt.opened.l5},
        {QStringLiteral("[1l6]"), QStringLiteral("[1L6"), 8, debt.values.l6, debt.opened.l6},
    };
    const QString before = bus().aktiveEinheit();
    if (before != address)
        bus().einheit_waehlen(address);
    bool answered = true;
    for (const Value& v : values) {
        const QString r = bus().senden_empfangen(v.read, 0, protocol::Rejection::Show);
        if (unanswered(r)) {
            answered = false;
            break;
        }
        // Another window wrote its own value meanwhile (or the unit does not
        // tell): the newer value stays.
        const std::optional<QString> now = replyDigits(r, v.read, v.digits);
        if (!now || *now != v.opened)
            continue;
        if (unanswered(bus().senden_empfangen(v.write + v.saved + QLatin1Char(']'), 0, protocol::Rejection::Show))) {
            answered = false;
            break;
        }
    }
    if (before != address)
        bus().einheit_waehlen(before);
    // A value already given back reads as the saved one next time, so a
    // debt paid in part is paid again safely.
    if (answered)
        m_debts.erase(owed);
    else
        owed->second.lost = true;
    return answered;
}

void ControlCenterCore::payDebtsOfLeftUnits(const QString& current)
{
    QStringList open;
    for (const auto& [address, debt] : m_debts)
        if (address != current && !debt.lost)
            open << address;
    for (const QString& address : open)
        payDebt(address);
}

bool ControlCenterCore::referenceRestorePending() const
{
    return !m_debts.empty();
}
