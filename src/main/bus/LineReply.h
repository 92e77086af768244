#pragma once
// How one reply is read off the bus line. The transport and the windows that
// write the serial port themselves (sequence window, terminal, guided
// calibration) all read their replies by this one rule, in this order:
//
// - The reply to a command is one whole frame: opened by "[" it ends at "]",
//   opened by "(" at ")", for every caller. It may come in pieces and, from
//   its first character on, take as long as characters keep coming.
// - The caller's time-out counts until the first character of the reply. It
//   is never shorter than the wire time of the request (and of what the
//   program wrote ahead of it) plus a turnaround margin, so a unit that
//   answers at once is never cut off by the line's own speed. Nothing that
//   arrives after a time-out without a first character is taken: a caller
//   may still wait for its late reply.
// - Only the frame that begins with the command's echo is its reply: the
//   opening bracket, the unit digit and the command letters ("[1vE" for
//   "[1vE]"). Bytes before it, text that is no frame and whole frames that
//   echo something else (a late reply to an earlier command, a stray
//   message) are discarded, and the wait goes on. A frame of values only
//   carries no echo: it is the reply to "[0M1]" alone. A command that is no
//   frame (a selection sent as an exchange) takes the first whole frame that
//   came by its time-out and waits for nothing past it.
// - The motion poll "[0po]" is answered "[0po!]" while the axis moves and,
//   once it stands, with the final echo ("!" or "?" at the fifth character)
//   of the unit's last motion command, whoever sent it: a command known to
//   start a motion, or any command the line saw the selected unit answer ">"
//   (`StartedCommands`). A "started" echo does not answer it.
// - A unit answers each command once and in order, and replies carry no
//   address: a final echo followed within `Turnaround` by another frame that
//   could answer the poll was a late one, and the later frame is the answer
//   (a frame begun behind it is awaited as long as it keeps to its
//   allowance, below); a frame of any other kind behind it changes nothing.
//   While the line owes a late reply (an exchange on any unit, whichever
//   caller wrote it, timed out on a silent line within the last time-out:
//   `LineRecord`), a final echo that may be that reply (any final echo for a
//   poll's, its own for another command's) is held until the poll's time-out
//   instead, and if no frame that could answer follows it, the poll has no
//   answer (the poller asks again).
// - A frame ends at a bracket of its own kind only, and breaks off only at
//   the next opening bracket of its own kind (a free text such as a channel
//   identifier may hold the other kind). A broken-off frame is discarded,
//   the command's own too.
// - An operator's own raw command is looser: only frames that echo one of
//   the caller's earlier commands that got no reply are discarded; anything
//   else is the reply as it comes.
// - Other frames are timed from their own first character. Past the
//   time-out the wait ends, as no answer, on a silence of a few character
//   times; on a trickle, once the time since the reply's first character is
//   more than twice the wire time of what has come plus `MinSilence`; once
//   other frames have held it `PassOverCharacters` character times (so that
//   a stray frame just in front of the reply is passed over); and once an
//   own frame outgrows `LongestReply`, which no unit sends, or the time-out
//   plus the wire time of `LongestReply` characters has passed, however
//   slowly the far end streams. Text that is no frame does not extend the
//   wait at all, so a far end that streams without pause holds the program
//   hardly longer than the time-out.
// - A reply that reaches `protocol::MaxReply` characters (counting what was
//   discarded) is cut there and what is waiting behind it is drained.
// - A port that closes ends the wait. Whatever ends it, a final echo held
//   with nothing newer behind it is then the poll's answer, unless it may be
//   a late reply owed.
// - Before a command is written, bytes already waiting (the tail of an
//   earlier reply) are discarded.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

#include "Protocol.h"

class IClock;
class ISerialPort;

namespace line {

// The margin for the unit to turn round and start its reply (also how long
// a poll's final echo waits for a newer answer behind it while the line owes
// no late reply).
constexpr double Turnaround = 0.010;
// A started reply ends after this many character times without a character...
constexpr int SilenceCharacters = 4;
// ...but never before this much silence: operating-system and USB-adapter
// latency delivers the characters of one reply in bursts.
constexpr double MinSilence = 0.020;
// The echo of a command: its opening bracket, unit digit and two command
// characters.
constexpr int EchoLength = 4;
// The longest reply a unit sends (the "[1XL]" record and its kin), with a
// margin: how far a begun frame is read on past the time-out, in characters
// and, past the time-out, in their wire time.
constexpr int LongestReply = 1100;
// Past the time-out, what is not the reply may hold the wait this many
// character times more: about a stray frame in front of the reply.
constexpr int PassOverCharacters = 100;
// A write that gets no reply (a selection, a broadcast) is paced as if the
// line ran this fraction of its baud. No reply shows when such bytes have
// crossed, and a port may not count what it has not sent (a pseudo-terminal,
// a network port, some USB bridges report 0): with the margin, a line up to
// 10 % slower than its setting still keeps up.
constexpr double ReplylessPace = 0.88;

// Seconds one character takes on the wire (10 bits); 0 for an unknown baud.
double characterTime(int baud);
// The time-out for the first character of a reply: `timeout`, but never less
// than `requestWireTime` plus the turnaround margin.
double firstCharacterTimeout(double timeout, double requestWireTime);
// Milliseconds the port may take to hand over a command of `count`
// characters: the first-character time-out, with the wire time counted up to
// `protocol::MaxReply` characters at most (no command is longer), so that a far end
// that takes nothing cannot hold the program for the wire time of a flood.
int writeTimeout(double timeout, int count, int baud);
// The silence that ends a started reply at `baud`.
double silenceLimit(int baud);
// Seconds the line takes for `count` characters written without a reply.
double replylessWireTime(int count, int baud);
// What the reply to `command` begins with: up to `EchoLength` characters of
// it, ending before its closing bracket; empty for text that is no frame.
QByteArray echoOf(const QByteArray& command);

// The echoes of a caller's commands that got no complete reply, newest
// last, so that their late replies are known when they arrive.
class LateEchoes
{
public:
    static constexpr int Kept = 8;
    void note(const QByteArray& command, bool answered);
    const QList<QByteArray>& echoes() const { return m_echoes; }

private:
    QList<QByteArray> m_echoes;
};

// Where reply bytes come from: the serial port or the USB bridge.
class ReplySource
{
public:
    virtual ~ReplySource() = default;
    // Bytes that have arrived (they are removed), possibly none.
    virtual QByteArray take() = 0;
    // Waits until input arrives or `seconds` pass.
    virtual void wait(double seconds) = 0;
    virtual bool open() const = 0;
    // Throws away whatever is waiting; returns it.
    virtual QByteArray drain() = 0;
};

enum class ReplyEnd
{
    // The reply came whole: its frame (an operator's command: its text)
    // closed before a deadline of the wait passed, which may be long after
    // the time-out, since that bounds only the first character; or the
    // poll's final echo held was its answer when the wait ended with nothing
    // newer behind it (on a deadline, the cap or a closed port).
    Complete,
    // No reply: no first character by the time-out; or, once the line began
    // to answer, a deadline passed before the reply closed: silence,
    // trickle, the pass-over of other frames, or an own frame longer than
    // the longest reply in characters or in time; or the poll's only answer
    // was a final echo that may be the late reply the line owed. `bytes`
    // holds the command's own frame as far as it came (whole, if its end
    // came only after the deadline).
    TimedOut,
    // The line carried protocol::MaxReply characters (what was passed over
    // counted); `bytes` is cut there and what waited behind it drained.
    Capped,
    // The port closed during the wait; `bytes` holds the command's own frame
    // as far as it came.
    Closed,
};

struct Reply
{
    QByteArray bytes;
    // Bytes and frames on the line that were not the reply.
    QByteArray discarded;
    ReplyEnd end = ReplyEnd::TimedOut;
    // A final echo was passed over as a late reply (a frame that could
    // answer followed it, or the line owed one): the line owes none now.
    bool lateEchoPassed = false;
    bool complete() const { return end == ReplyEnd::Complete; }
};

struct ReplyRule
{
    double firstCharacterTimeout = protocol::DefaultTimeout;
    double silence = MinSilence;
    // Seconds a character takes on the wire (0 for an unknown baud).
    double characterTime = 0.0;
    // Seconds past the time-out that bytes which are not the reply may hold
    // the wait.
    double passOver = 0.0;
    // A frame that begins with one of these is the reply; none: the first
    // whole frame is.
    QList<QByteArray> echoes;
    // A frame that begins with one of these is the reply too, unless a frame
    // that is one follows it within `Turnaround` (the poll's final echoes).
    QList<QByteArray> finals;
    // The echo of an earlier command whose late reply the line owes (empty:
    // none): a final echo that may be that reply is held until the time-out
    // and is no answer alone.
    QByteArray lateOwed;
    // A frame of values only is the reply too.
    bool valuesOnly = false;
    // An operator's raw command: only frames that echo one of `late` are
    // discarded.
    bool typed = false;
    QList<QByteArray> late;
};

// One command to be answered, as its caller knows it.
struct Request
{
    QByteArray command;
    // Seconds for the first character (the wire time of the request aside).
    double timeout = protocol::DefaultTimeout;
    // An operator's raw command, and the echoes of the caller's earlier
    // commands that got no reply.
    bool typed = false;
    QList<QByteArray> late;
    // The echoes of the commands the selected unit answered ">" (started).
    QList<QByteArray> started;
    // The echo of an earlier command whose late reply the line owes.
    QByteArray lateOwed;
};

// The rule for the reply to `request` on a line at `baud` (0: unknown),
// written just now; its first character cannot come before `wireTime`
// (the request and whatever was written ahead of it) has passed.
ReplyRule replyRule(const Request& request, int baud, double wireTime);
// The rule for a reply to `request` that may still come after its exchange
// ended without one: its time-out for the first character, nothing else
// taken and nothing waited for beyond it but the reply itself.
ReplyRule lateReplyRule(const Request& request, int baud);

// What the units on one line answered ">" (started) to, whichever window
// sent the command: a standing unit answers the motion poll with the final
// echo of such a command. A unit is the one the last selection (DC2 and two
// characters) written to the line named.
class StartedCommands
{
public:
    // Commands kept for each unit, the oldest dropped first.
    static constexpr int Kept = 16;
    // Notes bytes written to the line.
    void wrote(const QByteArray& bytes);
    // Notes the reply to `command` from the selected unit.
    void answered(const QByteArray& command, const Reply& reply);
    // The echoes of the commands the selected unit answered ">".
    const QList<QByteArray>& started() const { return m_current; }

    // --- motions not seen to end, and the selection in force ---
    // The selection text (after DC2) the last selection written to the line
    // carried ("01", "00-AA"); empty before the first one.
    const QByteArray& selection() const { return m_selection; }
    // The units (selection texts, oldest first) that answered ">" to a
    // command whose final echo ("!" or "?") the line has not read since,
    // and that have not answered a stop since either: their axis may still
    // move, whoever started it.
    QStringList unitsInMotion() const;

private:
    void noteSelection(const QByteArray& bytes, qsizetype at);
    void noteMotion(const QByteArray& command, const Reply& reply);
    QByteArray m_selection;
    // By selection text: the echo of the command it answered ">" last.
    QList<QPair<QByteArray, QByteArray>> m_inMotion;

    QByteArray m_unit;
    QList<QByteArray> m_current;
    QHash<QByteArray, QList<QByteArray>> m_byUnit;
};

// The record of one line, kept by the transport over it and handed to the
// windows that write its port themselves, so that every caller on the line
// knows what its units started and whether a late reply is owed.
class LineRecord
{
public:
    // Notes bytes written to the line.
    void wrote(const QByteArray& bytes) { m_started.wrote(bytes); }
    // Fills in what the line knows for `request`, written at `now`.
    void prepare(Request& request, double now) const;
    // Notes how the exchange of `request` ended at `now`: one through which
    // the line stayed silent leaves its late reply owed for its time-out.
    void answered(const Request& request, const Reply& reply, double now);
    // The echo of the command whose late reply is owed at `now`; empty: none.
    QByteArray lateOwed(double now) const { return now < m_lateOwedUntil ? m_lateOwed : QByteArray(); }
    const StartedCommands& started() const { return m_started; }

private:
    StartedCommands m_started;
    QByteArray m_lateOwed;
    double m_lateOwedUntil = 0.0;
};

// Collects one reply by the rule above. Always ends: on the closing bracket,
// a deadline, the cap, or a closed source. A clock that no longer moves while
// nothing comes counts as past every deadline.
Reply readReply(ReplySource& source, IClock& clock, const ReplyRule& rule);

// The serial port as a reply source.
class SerialReplySource final : public ReplySource
{
public:
    explicit SerialReplySource(ISerialPort& port) : m_port(port) {}
    QByteArray take() override;
    void wait(double seconds) override;
    bool open() const override;
    QByteArray drain() override;

private:
    ISerialPort& m_port;
};

// One exchange on the serial port for the windows that own it: discards what
// is waiting, writes `command` and reads its reply by the rule, with
// `timeout` for the first character and the port's baud for the wire time.
// `record` is the line's, kept by the transport (nullptr: none).
// `discarded` holds what waited before the write and what the reply rule
// passed over.
struct PortExchange
{
    QByteArray discarded;
    Reply reply;
    bool written = false;  // false: the port was closed or refused the bytes
};
// A command the program made: its reply is the frame with its echo.
PortExchange exchangeOnPort(ISerialPort& port, IClock& clock, LineRecord* record, const QByteArray& command,
                            double timeout);
// A raw command the operator typed: late replies to the caller's earlier
// commands (`late`, which notes this one when it gets no reply) are passed
// over; any other reply is taken as it comes.
PortExchange exchangeTyped(ISerialPort& port, IClock& clock, LineRecord* record, const QByteArray& command,
                           double timeout, LateEchoes& late);

// Writes bytes that get no reply (a unit selection, a broadcast) for the
// windows that own the port, then waits until the line has carried them: a
// window that writes faster than the wire never queues output ahead of it
// (paced by `replylessWireTime`).
// False when the port is closed or refused the bytes.
bool writeOnPort(ISerialPort& port, IClock& clock, LineRecord* record, const QByteArray& bytes);

}  // namespace line
