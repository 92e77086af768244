#pragma once
// The stops the program owes units it gave up on while their axis may move.
// A window that stops waiting on such a unit (a lost control center, a
// sequence or script run past its time-out, a path drive) files the stop
// here instead of trying a few times itself. The stop stays owed until the
// unit answers it: the main window offers it again at least every
// `OfferInterval` while the port is open, whichever window is in front and
// also after the window that filed it has closed, first of all when the port
// is opened again, and once more at shut-down. The program never starts a
// motion by itself; it only stops.

#include <QHash>
#include <QString>
#include <QStringList>

#include "Protocol.h"

#include <functional>

class BusTransport;

class OwedStops
{
public:
    // An owed stop is written again at least this often (seconds).
    static constexpr double OfferInterval = 0.5;
    // Seconds the unit's answer to an offered stop may take to begin: a unit
    // answers a stop at once, so one offer holds the program about as long
    // as the stop's own exchange.
    static constexpr double OfferTimeout = 0.02;

    // A stop is owed to the unit with this selection text ("01", "00-AA").
    void owe(const QString& address);
    // The unit answered a stop: nothing more is owed to it.
    void settle(const QString& address);
    bool owes(const QString& address) const;
    // The answer that settled the last stop owed to `address` ("[1BR!]").
    QString settledWith(const QString& address) const { return m_answers.value(address); }
    bool empty() const { return m_owed.isEmpty(); }
    // The units owed a stop, oldest first.
    const QStringList& addresses() const { return m_owed; }

    // Offers the stop to the next unit owed one (in turn): selects it, writes
    // "[1BR]" and reads the answer with `OfferTimeout`; an answer settles it.
    // The line's selection (the last one written to it, by whichever window)
    // is given back as it was. True when that unit answered. Nothing is
    // written on a closed port, nor inside another offer.
    bool offerNext(BusTransport& bus);
    // One stop to `address` now, owed or not (an operator's Stop): selects
    // it, writes "[1BR]", reads the answer with `timeout` and gives the
    // line's selection back. An answer settles what is owed. Returns the
    // answer, keine_Antwort, or the empty text when nothing could be written.
    QString offer(BusTransport& bus, const QString& address, double timeout,
                  protocol::Rejection mode = protocol::Rejection::Ignore);
    // A window gives up on `address` while its axis may move: the stop is
    // owed, and offered at once with `timeout`. Returns the answer as offer().
    QString stopNow(BusTransport& bus, const QString& address, double timeout,
                    protocol::Rejection mode = protocol::Rejection::Ignore);
    // Offers every owed stop once (the port was opened again).
    void offerAll(BusTransport& bus);
    // Shut-down: "[1BR]" to each of `units` and to every unit owed a stop,
    // once each, each answer awaited up to the default time-out. A unit that
    // answers is settled.
    void stopAll(BusTransport& bus, const QStringList& units);
    // Milliseconds between two offers, so that each owed stop comes round
    // again within `OfferInterval` (0 while none is owed).
    int offerPeriodMs() const;

    // Runs when a stop is filed while none was owed (the main window starts
    // offering) and when the last one is settled.
    std::function<void()> changed;

private:
    QStringList m_owed;
    QHash<QString, QString> m_answers;
    int m_next = 0;
    bool m_offering = false;
};
