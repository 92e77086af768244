#include "LineReply.h"

#include "Clock.h"
#include "Protocol.h"
#include "SerialPort.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

namespace line {

namespace {
bool isOpener(char c)
{
    return c == '[' || c == '(';
}
char closerOf(char opener)
{
    return opener == '(' ? ')' : ']';
}
bool isCloser(char c)
{
    return c == ']' || c == ')';
}
}  // namespace

double characterTime(int baud)
{
    return baud > 0 ? 10.0 / baud : 0.0;
}

double firstCharacterTimeout(double timeout, double requestWireTime)
{
    return std::max(timeout, requestWireTime + Turnaround);
}

int writeTimeout(double timeout, int count, int baud)
{
    const double wire = std::min(count, protocol::MaxReply) * characterTime(baud);
    return std::max(1, int(std::ceil(firstCharacterTimeout(timeout, wire) * 1000.0)));
}

double silenceLimit(int baud)
{
    return std::max(MinSilence, SilenceCharacters * characterTime(baud));
}

QByteArray echoOf(const QByteArray& command)
{
    if (command.isEmpty() || !isOpener(command.at(0)))
        return QByteArray();
    QByteArray echo = command.left(EchoLength);
    for (int i = 1; i < echo.size(); ++i) {
        if (echo.at(i) == closerOf(echo.at(0))) {
            echo.truncate(i);
            break;
        }
    }
    return echo;
}

double replylessWireTime(int count, int baud)
{
    return count * characterTime(baud) / ReplylessPace;
}

namespace {
const QByteArray MotionPoll = echoOf(protocol::Poll.latin1());
const QByteArray ChannelRead = "[0M1";

// What ends the motion poll besides its own frame: a standing unit answers
// "[0po]" with the final echo of its last motion command, whichever window,
// script or terminal row sent it: the echo with "!" (done) or "?" (refused)
// at its fifth character. The motion commands (protocol::MotionCommands)
// are known up front; the line adds every other command it sees a unit
// answer ">" (`StartedCommands`).
const QList<QByteArray>& knownStarts()
{
    static const QList<QByteArray> echoes = [] {
        QList<QByteArray> list;
        for (const protocol::MotionCommand& command : protocol::MotionCommands)
            list << command.echo();
        return list;
    }();
    return echoes;
}

QList<QByteArray> finalsOf(const QList<QByteArray>& starts)
{
    QList<QByteArray> finals;
    for (const QByteArray& echo : starts)
        for (protocol::ReplyStatus end : {protocol::ReplyStatus::Done, protocol::ReplyStatus::Refused})
            finals << echo + char(end);
    return finals;
}
}  // namespace

ReplyRule replyRule(const Request& request, int baud, double wireTime)
{
    ReplyRule rule;
    rule.characterTime = characterTime(baud);
    rule.silence = silenceLimit(baud);
    rule.firstCharacterTimeout = firstCharacterTimeout(request.timeout, wireTime);
    rule.typed = request.typed;
    rule.late = request.late;
    rule.lateOwed = request.lateOwed;
    const QByteArray echo = echoOf(request.command);
    if (!echo.isEmpty())
        rule.echoes << echo;
    // A command that is no frame has no reply of its own to wait for.
    if (!echo.isEmpty() || request.typed)
        rule.passOver = PassOverCharacters * rule.characterTime;
    if (request.typed)
        return rule;
    if (echo == MotionPoll) {
        static const QList<QByteArray> known = finalsOf(knownStarts());
        rule.finals = known;
        for (const QByteArray& start : request.started)
            if (!knownStarts().contains(start))
                rule.finals << finalsOf({start});
    }
    rule.valuesOnly = echo == ChannelRead;
    return rule;
}

ReplyRule lateReplyRule(const Request& request, int baud)
{
    ReplyRule rule = replyRule(request, baud, 0.0);
    rule.passOver = 0.0;
    return rule;
}

void StartedCommands::wrote(const QByteArray& bytes)
{
    const qsizetype at = bytes.lastIndexOf(protocol::DC2);
    if (at < 0)
        return;
    noteSelection(bytes, at);
    // A selection cut short by a frame names no unit.
    QByteArray unit = bytes.mid(at + 1, 2);
    if (unit.size() < 2 || unit.contains('[') || unit.contains('('))
        unit.clear();
    if (unit == m_unit)
        return;
    m_byUnit.insert(m_unit, m_current);
    m_unit = unit;
    m_current = m_byUnit.value(m_unit);
}

void StartedCommands::answered(const QByteArray& command, const Reply& reply)
{
    noteMotion(command, reply);
    if (!reply.complete() || protocol::replyStatus(reply.bytes) != protocol::ReplyStatus::Started)
        return;
    const QByteArray echo = echoOf(command);
    if (echo.size() != EchoLength || !reply.bytes.startsWith(echo) || m_current.contains(echo))
        return;
    m_current.append(echo);
    while (m_current.size() > Kept)
        m_current.removeFirst();
}

void StartedCommands::noteSelection(const QByteArray& bytes, qsizetype at)
{
    const QByteArray text = bytes.mid(at + 1);
    m_selection = text.contains('[') || text.contains('(') ? QByteArray() : text;
}

void StartedCommands::noteMotion(const QByteArray& command, const Reply& reply)
{
    if (m_selection.isEmpty() || !reply.complete())
        return;
    const protocol::ReplyStatus status = protocol::replyStatus(reply.bytes);
    const QByteArray echo = echoOf(command);
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_inMotion.size() && at < 0; ++i)
        if (m_inMotion.at(i).first == m_selection)
            at = i;
    if (status == protocol::ReplyStatus::Started && echo.size() == EchoLength && reply.bytes.startsWith(echo)) {
        if (at >= 0)
            m_inMotion.removeAt(at);
        m_inMotion.append({m_selection, echo});
        return;
    }
    if (at < 0 || (status != protocol::ReplyStatus::Done && status != protocol::ReplyStatus::Refused))
        return;
    // The final echo of the motion, read as the reply to a poll or to any
    // other exchange, or a stop the unit took: the axis stands.
    const protocol::MotionCommand* motion =
        echo.size() == EchoLength ? protocol::motionCommand(QByteArrayView(echo).sliced(2)) : nullptr;
    const bool stopTaken = motion && motion->motion == protocol::Motion::Stop &&
                           status == protocol::ReplyStatus::Done && reply.bytes.startsWith(echo);
    if (stopTaken || reply.bytes.startsWith(m_inMotion.at(at).second))
        m_inMotion.removeAt(at);
}

QStringList StartedCommands::unitsInMotion() const
{
    QStringList units;
    for (const auto& entry : m_inMotion)
        units << QString::fromLatin1(entry.first);
    return units;
}

void LineRecord::prepare(Request& request, double now) const
{
    request.started = m_started.started();
    request.lateOwed = lateOwed(now);
}

void LineRecord::answered(const Request& request, const Reply& reply, double now)
{
    m_started.answered(request.command, reply);
    // An exchange the line stayed silent through may still be answered,
    // within about one more time-out. One that saw frames (its reply among
    // them, or torn) owes nothing that could end a poll.
    const QByteArray echo = echoOf(request.command);
    const bool silent = reply.bytes.isEmpty() && reply.discarded.isEmpty();
    if (reply.end == ReplyEnd::TimedOut && silent && !echo.isEmpty()) {
        m_lateOwed = echo;
        m_lateOwedUntil = now + request.timeout;
    } else if (reply.lateEchoPassed) {
        m_lateOwedUntil = 0.0;
    }
}

void LateEchoes::note(const QByteArray& command, bool answered)
{
    const QByteArray echo = echoOf(command);
    if (echo.isEmpty())
        return;
    m_echoes.removeAll(echo);
    if (answered)
        return;
    m_echoes.append(echo);
    while (m_echoes.size() > Kept)
        m_echoes.removeFirst();
}

namespace {

constexpr double Never = std::numeric_limits<double>::infinity();

// What the frame in front of the pending bytes is to the request.
enum class Frame
{
    Other,         // not the reply: another echo, or text that is no frame
    MayBecomeOwn,  // the start of an echo the reply may have; the rest is awaited
    Own,           // the command's own reply
    OwnFinal,      // a final echo that answers the poll
};

// Splits what arrives on the line into the reply and what is not the reply,
// and notes when the frame it may take began.
class FrameSorter
{
public:
    enum class State
    {
        NoFrame,     // nothing pending
        OwnFrame,    // the pending frame is, or may become, the reply
        FinalHeld,   // a final echo is held as the poll's answer; a newer one may follow
        OtherFrame,  // what is pending is not the reply
    };

    explicit FrameSorter(const ReplyRule& rule) : m_rule(rule), m_lateOwed(rule.lateOwed) {}

    // Takes bytes that arrived at `now`; true once the reply is complete.
    bool add(const QByteArray& got, double now)
    {
        const bool wasEmpty = m_pending.isEmpty();
        m_now = now;
        m_moved = false;
        m_pending += got;
        const bool done = m_rule.typed ? sortTyped() : sortOwn();
        // A frame that begins after other bytes were passed over, or after a
        // final echo, is timed from its own first character.
        if (!m_pending.isEmpty() && (wasEmpty || m_moved))
            m_frameBegan = now;
        return done;
    }
    State state() const
    {
        if (!m_held.isEmpty())
            return State::FinalHeld;
        if (m_pending.isEmpty())
            return State::NoFrame;
        return ownSize() > 0 ? State::OwnFrame : State::OtherFrame;
    }
    // The reply so far (its complete frame once `add` said so).
    const QByteArray& reply() const { return m_pending; }
    QByteArray discarded;
    // A final echo held was passed over as a late reply.
    bool lateEchoPassed = false;
    // When the pending frame began, and when the final echo held came.
    double frameBegan() const { return m_frameBegan; }
    double heldAt() const { return m_heldAt; }
    // Whether the final echo held may be the late reply the line owes: a
    // poll's late reply is any final echo, another command's its own.
    bool heldMayBeOwed() const
    {
        return !m_lateOwed.isEmpty() && (m_lateOwed == MotionPoll || m_held.startsWith(m_lateOwed));
    }
    // How much of what is pending is, or may still become, the reply: a
    // pending frame that echoes something else, or text that is no frame,
    // counts nothing, and nor does a frame longer than any reply a unit sends.
    qsizetype ownSize() const
    {
        if (m_pending.isEmpty() || !isOpener(m_pending.at(0)) || m_pending.size() > LongestReply)
            return 0;
        // An operator's command may be answered by anything.
        if (m_rule.typed)
            return m_pending.size();
        // A command that is no frame has no reply of its own to wait for.
        if (m_rule.echoes.isEmpty())
            return 0;
        return frame() != Frame::Other ? m_pending.size() : 0;
    }
    // Whether the line carries frames just now: one is pending, or the last
    // thing passed over was a whole frame. Text that is no frame is not.
    bool framesOnLine() const
    {
        if (!m_pending.isEmpty())
            return isOpener(m_pending.at(0));
        return !discarded.isEmpty() && isCloser(discarded.back());
    }
    // The wait ended with no frame completed behind the final echo held: it
    // is the poll's answer, unless it may be the late reply the line owes
    // (then the poll has none). What is pending stays only as the command's
    // own unfinished frame. Whether the held echo is the answer.
    bool answerWithHeld()
    {
        if (!m_held.isEmpty() && !heldMayBeOwed()) {
            discard(m_pending.size());
            m_pending = std::exchange(m_held, QByteArray());
            return true;
        }
        passHeld();
        const Frame kind = m_rule.typed || m_pending.isEmpty() ? Frame::Own : frame();
        if (!m_rule.typed && (m_rule.echoes.isEmpty() || (kind != Frame::Own && kind != Frame::OwnFinal)))
            discard(m_pending.size());
        return false;
    }

private:
    void discard(qsizetype count)
    {
        if (count <= 0)
            return;
        discarded += m_pending.left(count);
        m_pending.remove(0, count);
        m_moved = true;
    }
    // A final echo held is passed over: a newer answer came, or it may be
    // the late reply owed. The line owes none after it.
    void passHeld()
    {
        if (m_held.isEmpty())
            return;
        discarded += std::exchange(m_held, QByteArray());
        lateEchoPassed = true;
        m_lateOwed.clear();
    }
    // Ends the reply at `closer`; anything behind it, and a final echo held
    // in front of it (a late one), is not the reply.
    bool complete(qsizetype closer)
    {
        passHeld();
        discarded += m_pending.mid(closer + 1);
        m_pending.truncate(closer + 1);
        return true;
    }
    // Holds the final echo that ends at `closer`; one held before it was late.
    void hold(qsizetype closer)
    {
        passHeld();
        m_held = m_pending.left(closer + 1);
        m_pending.remove(0, closer + 1);
        m_heldAt = m_now;
        m_moved = true;
    }
    bool sortOwn()
    {
        for (;;) {
            qsizetype open = 0;
            while (open < m_pending.size() && !isOpener(m_pending.at(open)))
                ++open;
            discard(open);
            if (m_pending.isEmpty())
                return false;
            const Frame kind = frame();
            // The start of the command's own reply: wait for the rest of its
            // echo.
            if (kind == Frame::MayBecomeOwn)
                return false;
            // A frame, the command's own included, ends at its closer, or
            // breaks off at the next opening bracket of its kind (two units
            // at once, a unit reset in mid-reply, noise) and is discarded up
            // to there.
            const char opener = m_pending.at(0);
            const char closer = closerOf(opener);
            qsizetype end = 1;
            while (end < m_pending.size() && m_pending.at(end) != opener && m_pending.at(end) != closer)
                ++end;
            if (end == m_pending.size())
                return false;
            if (m_pending.at(end) == opener) {
                discard(end);
                continue;
            }
            if (kind == Frame::OwnFinal) {
                hold(end);
                continue;
            }
            if (kind == Frame::Own || (m_rule.valuesOnly && isValuesOnly(m_pending.left(end + 1))))
                return complete(end);
            discard(end + 1);
        }
    }
    bool sortTyped()
    {
        for (;;) {
            bool late = false;
            for (const QByteArray& echo : m_rule.late)
                late = late || (m_pending.startsWith(echo) && !m_rule.echoes.contains(echo));
            const qsizetype closer = late ? m_pending.indexOf(closerOf(m_pending.at(0)), 1) : -1;
            if (closer < 0)
                break;
            discard(closer + 1);
        }
        // A frame ends at its own closer, text that is no frame at any.
        if (m_pending.isEmpty() || !isCloser(m_pending.back()))
            return false;
        return !isOpener(m_pending.at(0)) || m_pending.back() == closerOf(m_pending.at(0));
    }
    // What the frame the pending bytes begin with is to the request: an echo
    // of its own come whole outranks a final echo, either a begun echo.
    Frame frame() const
    {
        // A command that is no frame takes any whole frame.
        if (m_rule.echoes.isEmpty())
            return Frame::Own;
        const auto match = [&](const QList<QByteArray>& echoes, Frame whole, Frame found) {
            for (const QByteArray& echo : echoes) {
                const qsizetype n = std::min(m_pending.size(), echo.size());
                if (QByteArrayView(m_pending).first(n) != QByteArrayView(echo).first(n))
                    continue;
                if (n == echo.size())
                    return whole;
                found = Frame::MayBecomeOwn;
            }
            return found;
        };
        const Frame asOwn = match(m_rule.echoes, Frame::Own, Frame::Other);
        if (asOwn == Frame::Own)
            return asOwn;
        const Frame asFinal = match(m_rule.finals, Frame::OwnFinal, Frame::Other);
        return asFinal == Frame::OwnFinal ? asFinal : std::max(asOwn, asFinal);
    }
    static bool isValuesOnly(const QByteArray& frame)
    {
        // "[" + six hexadecimal digits, then a separator and six digits for
        // each further value, then the closing bracket.
        if (frame.size() < 8 || (frame.size() - 8) % 7 != 0)
            return false;
        for (qsizetype i = 1; i + 1 < frame.size(); ++i) {
            const bool separator = i % 7 == 0;
            if (!separator && !std::isxdigit(static_cast<unsigned char>(frame.at(i))))
                return false;
        }
        return true;
    }

    const ReplyRule& m_rule;
    QByteArray m_lateOwed;
    QByteArray m_pending;
    QByteArray m_held;
    double m_now = 0.0;
    double m_frameBegan = 0.0;
    double m_heldAt = 0.0;
    bool m_moved = false;
};

// What the line has carried so far in one read.
struct LineSoFar
{
    double timeout = 0.0;  // when the time-out for the first character runs out
    double lastCharacter = 0.0;
    qsizetype total = 0;  // everything taken, discarded or not
};

// When each way of ending a read comes; `Never` where it does not apply.
struct Deadlines
{
    // The line's own ends: the first character, and past the time-out
    // silence, trickle, overtime and the longest reply's time.
    double line = Never;
    // A final echo held has waited long enough for a newer answer.
    double hold = Never;
    double earliest() const { return std::min(line, hold); }
};

Deadlines deadlinesOf(const ReplyRule& rule, const FrameSorter& sorter, const LineSoFar& so)
{
    Deadlines d;
    // Nothing has come: the time-out for the first character.
    if (so.total == 0) {
        d.line = so.timeout;
        return d;
    }
    // Seconds the reply may take from its first character: twice its wire
    // time and a margin.
    const auto allowance = [&](qsizetype count) { return 2.0 * count * rule.characterTime + MinSilence; };
    const qsizetype own = sorter.ownSize();
    // Past the time-out a line that began to answer ends on a silence:
    // nothing more came...
    const double silence = std::max(so.timeout, so.lastCharacter + rule.silence);
    // ... on a trickle: the reply takes longer than its allowance...
    const double trickle = own > 0 ? std::max(so.timeout, sorter.frameBegan() + allowance(own)) : Never;
    // ... on overtime: only the reply itself, and while the line carries
    // other frames the short pass-over, hold it past the time-out; text that
    // is no frame never does...
    const double overtime =
        so.timeout + (own > 0 ? allowance(own) : 0.0) + (sorter.framesOnLine() ? rule.passOver : 0.0);
    // ... and once the longest reply would have crossed the line, however
    // slowly the far end streams.
    const double longest = rule.characterTime > 0 ? so.timeout + LongestReply * rule.characterTime : Never;
    d.line = std::min({silence, trickle, overtime, longest});
    // A final echo held waits for a newer answer behind it for the
    // turnaround, as long as one begun behind it keeps to its allowance,
    // and, if it may be the late reply the line owes, until the time-out.
    if (sorter.state() == FrameSorter::State::FinalHeld) {
        if (own > 0)
            d.hold = sorter.frameBegan() + allowance(own);
        else
            d.hold = sorter.heldMayBeOwed() ? so.timeout : sorter.heldAt() + Turnaround;
    }
    return d;
}

}  // namespace

Reply readReply(ReplySource& source, IClock& clock, const ReplyRule& rule)
{
    FrameSorter sorter(rule);
    LineSoFar so;
    const double start = clock.now();
    so.timeout = start + rule.firstCharacterTimeout;
    so.lastCharacter = start;
    double before = start;
    bool waited = false;
    const auto ended = [&](ReplyEnd how) {
        Reply r;
        r.bytes = sorter.reply();
        r.discarded = sorter.discarded;
        r.end = how;
        r.lateEchoPassed = sorter.lateEchoPassed;
        return r;
    };
    for (;;) {
        const double now = clock.now();
        // A wait that did not move the clock means what is left is below its
        // resolution: every deadline is reached once nothing comes.
        const bool stuck = waited && now <= before;
        waited = false;
        before = now;
        // A missed first character: what arrives from now on is left on the
        // line (for a caller that waits for a late reply, or the next drain).
        if (so.total == 0 && (stuck || now >= so.timeout))
            return ended(ReplyEnd::TimedOut);

        const QByteArray got = source.take();
        so.total += got.size();
        if (!got.isEmpty())
            so.lastCharacter = now;
        const bool done = !got.isEmpty() && sorter.add(got, now);
        if (so.total >= protocol::MaxReply) {
            source.drain();
            if (sorter.answerWithHeld())
                return ended(ReplyEnd::Complete);
            Reply r = ended(ReplyEnd::Capped);
            r.bytes.truncate(std::max<qsizetype>(0, r.bytes.size() - (so.total - protocol::MaxReply)));
            return r;
        }
        const Deadlines due = deadlinesOf(rule, sorter, so);
        const bool pastDeadline = (stuck && got.isEmpty()) || now >= due.line;
        if (done)
            return ended(pastDeadline ? ReplyEnd::TimedOut : ReplyEnd::Complete);
        // The wait ends with no newer frame: a final echo held may still be
        // the poll's answer.
        if (pastDeadline || now >= due.hold)
            return ended(sorter.answerWithHeld() ? ReplyEnd::Complete : ReplyEnd::TimedOut);
        if (!source.open())
            return ended(sorter.answerWithHeld() ? ReplyEnd::Complete : ReplyEnd::Closed);
        source.wait(std::max(0.0, due.earliest() - now));
        waited = true;
    }
}

QByteArray SerialReplySource::take()
{
    return m_port.input();
}

void SerialReplySource::wait(double seconds)
{
    m_port.waitForInput(std::max(1, int(std::ceil(seconds * 1000.0))));
}

bool SerialReplySource::open() const
{
    return m_port.isOpen();
}

QByteArray SerialReplySource::drain()
{
    return m_port.inBufferCount() > 0 ? m_port.input() : QByteArray();
}

namespace {
PortExchange exchange(ISerialPort& port, IClock& clock, LineRecord* record, Request request)
{
    PortExchange x;
    if (!port.isOpen())
        return x;
    SerialReplySource source(port);
    x.discarded = source.drain();
    const int baud = baudFromSettings(port.settings());
    const int count = int(request.command.size());
    port.setWriteTimeout(writeTimeout(request.timeout, count, baud));
    x.written = port.output(request.command);
    if (!x.written)
        return x;
    if (record) {
        record->wrote(request.command);
        record->prepare(request, clock.now());
    }
    x.reply = readReply(source, clock, replyRule(request, baud, count * characterTime(baud)));
    x.discarded += x.reply.discarded;
    if (record)
        record->answered(request, x.reply, clock.now());
    return x;
}
}  // namespace

PortExchange exchangeOnPort(ISerialPort& port, IClock& clock, LineRecord* record, const QByteArray& command,
                            double timeout)
{
    Request request;
    request.command = command;
    request.timeout = timeout;
    return exchange(port, clock, record, request);
}

PortExchange exchangeTyped(ISerialPort& port, IClock& clock, LineRecord* record, const QByteArray& command,
                           double timeout, LateEchoes& late)
{
    Request request;
    request.command = command;
    request.timeout = timeout;
    request.typed = true;
    request.late = late.echoes();
    const PortExchange x = exchange(port, clock, record, request);
    if (x.written)
        late.note(command, x.reply.complete());
    return x;
}

bool writeOnPort(ISerialPort& port, IClock& clock, LineRecord* record, const QByteArray& bytes)
{
    if (!port.isOpen() || !port.output(bytes))
        return false;
    if (record)
        record->wrote(bytes);
    clock.sleep(replylessWireTime(int(bytes.size()), baudFromSettings(port.settings())));
    return true;
}

}  // namespace line
