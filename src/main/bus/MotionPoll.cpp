/*
 * Sorts a motion poll's reply into moving, ended or no answer: an incomplete reply tells nothing,
 * the poll's exact echo means moving, and otherwise only a done or refused status ends the wait;
 * the other two overloads convert and forward.
 */
#include "MotionPoll.h"

#include "LineReply.h"
#include "Protocol.h"

namespace line {

PollResult pollResult(QByteArrayView reply, bool complete)
{
    if (!complete)
        return PollResult::NoAnswer;
    const QByteArrayView own(protocol::PollMoving.data(), protocol::PollMoving.size());
    if (reply == own)
        return PollResult::Moving;
    // The poll's own echo with another status ("[0po?…]") is no final echo.
    if (reply.startsWith(own.first(EchoLength)))
        return PollResult::NoAnswer;
    switch (protocol::replyStatus(reply)) {
    case protocol::ReplyStatus::Done:
    case protocol::ReplyStatus::Refused: return PollResult::Ended;
    default: return PollResult::NoAnswer;
    }
}

PollResult pollResult(const QString& reply, bool complete)
{
    // The temporary Latin-1 array lives until the call returns, so the view stays valid.
    return pollResult(QByteArrayView(reply.toLatin1()), complete);
}

PollResult pollResult(const Reply& reply)
{
    return pollResult(QByteArrayView(reply.bytes), reply.complete());
}

}  // namespace line
