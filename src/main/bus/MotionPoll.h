#pragma once
// What the motion poll "[0po]" says about the selected unit's axis. A move's
// wait ends on its unit's final answer and on nothing else: the final echo
// ("!" or "?" at the fifth character) of its motion command, read whole by
// the poll's reply rule (LineReply.h). Silence, a reply that did not
// complete (however long), the poll's own echo with any other status, and
// any other text say nothing about the axis: the poller asks again or gives
// up by its own rule, and a poller that gives up on a unit that may move
// owes it a stop (OwedStops.h).

#include <QByteArrayView>
#include <QString>

namespace line {

struct Reply;

enum class PollResult
{
    Moving,    // "[0po!]": the axis still moves
    Ended,     // the final echo of a motion command: the axis stands
    NoAnswer,  // nothing that tells: silence, a broken reply, other text
};

// The result of a poll whose reply is `reply`; `complete`: the reply ended
// on its closing bracket by the poll's rule.
PollResult pollResult(QByteArrayView reply, bool complete);
PollResult pollResult(const QString& reply, bool complete);
PollResult pollResult(const Reply& reply);

// One motion poll through the transport.
struct PollAnswer
{
    PollResult result = PollResult::NoAnswer;
    // The reply as read ("[1FA!]", "[0po!]"), or keine_Antwort / empty.
    QString reply;
    bool moving() const { return result == PollResult::Moving; }
    bool ended() const { return result == PollResult::Ended; }
};

}  // namespace line
