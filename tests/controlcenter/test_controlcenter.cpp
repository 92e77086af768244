// The control center against a simulated motor axis: set-up and the lamp,
// the per-tick cycle (position, missed polls, motion poll), moves and stop,
// the mailbox split and its time-outs, speed, acceleration and software
// limits, the parameter cursor, the graphic-support question and closing.

#include "AxisBench.h"
#include "Guarded.h"

#include <gtest/gtest.h>

#include <limits>

using namespace controlDesk;

namespace {

// Address of the unit under test; openForm lists it second, so it is index 1 there.
const QString A = QStringLiteral("01");

// Fixture pairing a simulated bench with one control center built on the bench's environment;
// every test here drives that center by hand, tick by tick, against the fake clock.
class ControlCenterTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so p exists before cc takes p.env(). Axis record 1
    // then gets motor factor 2000 counts per mm with the default speed limits (vmin 0.01, vmax 50,
    // amin 1) and a linear drive; nothing reads it before a form is opened.
    ControlCenterTest() : cc(p.env()) { p.axisNo(1, 2000); }

    // Ticks until the motion poll is over; returns the "[0po]" replies seen
    // together with whether the move buttons were enabled after that tick.
    QList<QPair<QString, bool>> untilStandstill()
    {
        // One entry per tick: the reply the window last got and whether the minus move button was
        // usable afterwards.
        QList<QPair<QString, bool>> seen;
        // At most 2000 ticks of 2 ms, four simulated seconds, so a motion poll that never ends
        // returns a full list instead of hanging; the loop stops as soon as flagpollen drops to 0.
        for (int i = 0; i < 2000 && cc.flagpollen == 1; ++i) {
            // Moving the fake clock lets the simulated axis travel between ticks.
            p.clockSource->advance(0.002);
            cc.Aktualisieren();
            seen.append({cc.antwort_erhalten, cc.cmd_Fahrt[0].enabled});
        }
        return seen;
    }

    // Declared before cc on purpose; see the constructor.
    AxisBench p;
    ControlCenterCore cc;
};

}  // namespace

// --- set-up --------------------------------------------------------------------------

TEST_F(ControlCenterTest, AnsweringUnitGoesGreenAfterStatusInputsAndPe)
{
    // Steps done one by one instead of through openForm, so the state between them can be checked.
    cc.appendAddress(QStringLiteral("00-AA"));
    cc.appendAddress(A);
    cc.Form_Load();
    // No unit yet: nothing that only posts into the mailbox is usable.
    EXPECT_FALSE(cc.cmd_STOPP.enabled || cc.cmd_status.enabled || cc.cmd_sign.enabled);
    // Choosing an entry only marks an axis change (flagachsenwechsel 1); the move buttons stay off
    // until the unit has answered.
    cc.setAddressesIndex(1);
    EXPECT_EQ(cc.flagachsenwechsel, 1);
    EXPECT_FALSE(cc.cmd_Fahrt[1].enabled);

    // Initialisierung returns 1 for an answering unit, after asking status, inputs and "pe" in
    // that order.
    EXPECT_EQ(cc.Initialisierung(), 1);
    EXPECT_EQ(cc.sh_an_aus.colour, Green);
    EXPECT_EQ(p.unit().received(), QStringList({"[0ST]", "[0IN]", "[0pe]"}));
    // The result line has the form command, arrow, reply.
    EXPECT_EQ(cc.lb_Fehler.text, QStringLiteral("[0ST]--->[0ST!00000000]"));
    EXPECT_EQ(cc.FlagAuslesen, 1);
    EXPECT_TRUE(cc.cmd_Fahrt[1].enabled);
    EXPECT_TRUE(cc.cmd_STOPP.enabled && cc.cmd_status.enabled && cc.cmd_sign.enabled);
    // "P" goes with the positioning mode; joystick mode shows "T" instead.
    EXPECT_EQ(cc.Fahr_v_a, QStringLiteral("P"));
    // Initialisation leaves the transport's Ereignissperre at 0 again.
    EXPECT_EQ(p.transport().Ereignissperre, 0);
}

TEST_F(ControlCenterTest, AxisNameFromTheBusKeepsNoControlCharacters)
{
    // The name reply carries CR, LF, tab and DEL among its letters; the caption keeps only
    // "Tisch1" behind the "01-" address prefix, and so does the stored record.
    p.unit().setHandler(QStringLiteral("0PL"), [](SimUnit&, const SimCommand& c) -> std::optional<QByteArray> {
        return c.accepted("Ti\r\nsch\t1\x7f");
    });
    openForm(cc, 1);
    EXPECT_EQ(cc.Caption, QStringLiteral("01-Tisch1"));
    EXPECT_EQ(p.store.axisRecordAt(1).Achsenbezeichnung, QStringLiteral("01-Tisch1"));
}

TEST_F(ControlCenterTest, SpeedsFromAFileThatFitNoWholeNumberLeaveTheBarsAlone)
{
    // With vmin 1e-300, each of these vmax values makes vmax/vmin infinite, hugely negative or
    // NaN, so no whole-number bar length exists; the bar value must still land between its own min
    // and max.
    for (double vmax : {-std::numeric_limits<double>::infinity(), -1e300, std::numeric_limits<double>::quiet_NaN()}) {
        // Overwrites record 1 before each new center opens; the fixture's cc is not used in this
        // test.
        p.axisNo(1, 2000, 1e-300, vmax);
        // A fresh center per value, so each opening starts from nothing.
        ControlCenterCore other(p.env());
        openForm(other, 1);
        EXPECT_GE(other.sli_v.value, other.sli_v.min) << vmax;
        EXPECT_LE(other.sli_v.value, other.sli_v.max) << vmax;
    }
}

TEST_F(ControlCenterTest, StatusQueryIsQuietButInputAndPeRejectionsAreShown)
{
    // "[0ST]" goes with mode 2: a rejection is no answer and shows nothing.
    p.unit().rejectNext(QStringLiteral("[0ST]"), 0x0014);
    // Same manual set-up as above, so Initialisierung's return value can be checked directly.
    cc.appendAddress(QStringLiteral("00-AA"));
    cc.appendAddress(A);
    cc.Form_Load();
    cc.setAddressesIndex(1);
    // A rejected status query counts as no answer: 0, no message box, red lamp.
    EXPECT_EQ(cc.Initialisierung(), 0);
    EXPECT_TRUE(p.uiServices->messages.isEmpty());
    EXPECT_EQ(cc.sh_an_aus.colour, Red);

    // "[0IN]" and "[0pe]" go with mode 0: their rejections are decoded and shown.
    p.unit().rejectNext(QStringLiteral("[0IN]"), 0x0005);
    p.unit().rejectNext(QStringLiteral("[0pe]"), 0x0005);
    // The status query is accepted this time, so the unit counts as answering (1) even though both
    // later queries were rejected, and each rejection is shown once.
    EXPECT_EQ(cc.Initialisierung(), 1);
    EXPECT_EQ(p.uiServices->messages.size(), 2);
}

TEST_F(ControlCenterTest, SilentUnitStaysRedAfterOneShortStatusWait)
{
    // Unit "02" answers nothing; it is the third entry, index 2.
    p.unit(QStringLiteral("02")).setSilent(true);
    cc.appendAddress(QStringLiteral("00-AA"));
    cc.appendAddress(A);
    cc.appendAddress(QStringLiteral("02"));
    cc.Form_Load();
    cc.setAddressesIndex(2);
    // The fake clock measures how long Initialisierung waited for the silent unit.
    const double t0 = p.clockSource->now();
    EXPECT_EQ(cc.Initialisierung(), 0);
    const double waited = p.clockSource->now() - t0;
    // Between 0.2 and 0.3 s and only one "[0ST]" received: one short wait, no retry, and no input
    // or "pe" query after it.
    EXPECT_GE(waited, 0.2);
    EXPECT_LT(waited, 0.3);
    EXPECT_EQ(cc.sh_an_aus.colour, Red);
    EXPECT_EQ(cc.line_schlitten.colour, Red);
    // A missing reply shows as "1" behind the arrow.
    EXPECT_EQ(cc.lb_Fehler.text, QStringLiteral("[0ST]--->1"));
    EXPECT_FALSE(cc.cmd_STOPP.enabled);
    EXPECT_FALSE(cc.cmd_Fahrt[0].enabled);
    EXPECT_EQ(p.unit(QStringLiteral("02")).received(), QStringList({"[0ST]"}));
    // An offline window's tick returns 0 and shows "off" instead of a position.
    EXPECT_EQ(cc.Aktualisieren(), 0);
    EXPECT_EQ(cc.lb_POS.text, QStringLiteral("off"));
}

TEST_F(ControlCenterTest, FirstEntryCountsAsAnsweringWithoutMotorIdent)
{
    // With StartConfigIM on, an answering axis would be asked for its motor ident "[1iM]"; the
    // first entry must not be.
    p.flags.setOn(OptionFlags::StartConfigIM, true);
    openForm(cc, 0);
    EXPECT_EQ(cc.sh_an_aus.colour, Green);
    // The first entry addresses no single axis: the speed boxes stay off.
    EXPECT_FALSE(cc.text_Geschwindigkeit.enabled);
    // Each traffic entry is an address and command pair.
    for (const auto& t : p.bus->traffic())
        EXPECT_NE(t.second, QStringLiteral("[1iM]"));
    // Its mailbox still goes out on every tick, with no position poll.
    cc.cmd_status_Click();
    cc.Aktualisieren();
    EXPECT_EQ(cc.flagsenden, 0);
    EXPECT_EQ(cc.lb_POS.text, QStringLiteral("off"));
    EXPECT_EQ(p.bus->traffic().last().second, QStringLiteral("[0ST]"));
}

TEST_F(ControlCenterTest, MotorIdentLoadsTheStartConfigurationOfItsAxis)
{
    p.flags.setOn(OptionFlags::StartConfigIM, true);
    // The simulated unit reports ident "00000A12"; the hook below records what the window hands
    // over.
    SimAxis(*p.bus, A).model().setMotorIdent("00000A12");
    QString ident;
    int axisNo = -1;
    ControlCenterEnv e = p.env();
    // Returns true to the window; this test only checks the arguments: the ident and the window's
    // axis number 1.
    e.ueberschreiben = [&](const QString& i, int a) {
        ident = i;
        axisNo = a;
        return true;
    };
    // A second center on the hooked environment; the fixture's cc stays unused.
    ControlCenterCore mit(e);
    openForm(mit, 1);
    EXPECT_EQ(ident, QStringLiteral("00000A12"));
    EXPECT_EQ(axisNo, 1);
}

TEST_F(ControlCenterTest, JoystickFoundSelectsJoystickModeWithoutPosting)
{
    // The unit reports this input word; with it the read-out selects joystick mode.
    p.unit().setInputWord(0x16);
    openForm(cc, 1);
    // Joystick mode: third mode button, "Slow" shown and usable, "T", move buttons and cmd_GY
    // hidden, and nothing posted.
    EXPECT_TRUE(cc.Fahrart[2].checked);
    EXPECT_EQ(cc.lb_joyart.text, QStringLiteral("Slow"));
    EXPECT_TRUE(cc.lb_joyart.enabled);
    EXPECT_EQ(cc.Fahr_v_a, QStringLiteral("T"));
    EXPECT_FALSE(cc.cmd_Fahrt[0].visible);
    EXPECT_FALSE(cc.cmd_GY.visible);
    EXPECT_EQ(cc.flagsenden, 0);

    // Stop returns to "Abs" and shows the move buttons again.
    cc.cmd_STOPP_Click();
    EXPECT_TRUE(cc.Fahrart[0].checked);
    EXPECT_EQ(cc.Fahr_v_a, QStringLiteral("P"));
    EXPECT_TRUE(cc.cmd_Fahrt[0].visible);
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1BR]"));

    // Re-initialised on an axis without joystick after joystick mode: positioning.
    p.unit().setInputWord(0);
    // Joystick mode is selected by hand first, so re-initialising on a unit with input word 0 must
    // actively switch back to positioning.
    cc.selectDriveMode(2);
    cc.Initialisierung();
    EXPECT_TRUE(cc.Fahrart[0].checked);
    EXPECT_FALSE(cc.Fahrart[2].checked);
    EXPECT_EQ(cc.Fahr_v_a, QStringLiteral("P"));
}

TEST_F(ControlCenterTest, EmptyAddressEntryStaysOfflineAndSendsNothing)
{
    cc.appendAddress(QStringLiteral("00-AA"));
    // An entry with no address.
    cc.appendAddress(QString());
    cc.Form_Load();
    // Another unit is active on the transport, so any send at all would show up in the traffic.
    p.transport().einheit_waehlen(QStringLiteral("02"));
    cc.setAddressesIndex(1);
    EXPECT_EQ(cc.Initialisierung(), 0);
    EXPECT_EQ(cc.sh_an_aus.colour, Red);
    // Stop still posts (flagsenden 1), but an offline tick sends nothing and returns 0, so the
    // post stays pending.
    cc.cmd_STOPP_Click();
    EXPECT_EQ(cc.Aktualisieren(), 0);
    EXPECT_TRUE(p.bus->traffic().isEmpty());
    EXPECT_EQ(cc.flagsenden, 1);
}

// --- the per-tick cycle ------------------------------------------------------------------

TEST_F(ControlCenterTest, TwoMissedPositionPollsTurnTheLampRedOneDoesNot)
{
    openForm(cc, 1);
    // One answered tick first; misses are counted from here.
    EXPECT_EQ(cc.Aktualisieren(), 1);
    p.unit().setSilent(true);
    EXPECT_EQ(cc.Aktualisieren(), 0);
    // A single missed position poll keeps the lamp green.
    EXPECT_EQ(cc.sh_an_aus.colour, Green);
    p.unit().setSilent(false);
    // An answered poll in between resets the count, so the next lone miss again stays green.
    EXPECT_EQ(cc.Aktualisieren(), 1);
    p.unit().setSilent(true);
    EXPECT_EQ(cc.Aktualisieren(), 0);
    EXPECT_EQ(cc.sh_an_aus.colour, Green);
    EXPECT_EQ(cc.Aktualisieren(), 0);
    // Two misses in a row turn the lamp red.
    EXPECT_EQ(cc.sh_an_aus.colour, Red);
    // An idle axis is not stopped; what posts into the mailbox is off, Stop is not.
    EXPECT_FALSE(p.unit().received().contains(QStringLiteral("[1BR]")));
    // Everything that only posts into the mailbox is off; the control's text names the failing
    // one.
    for (const kit::Control* c : {&cc.cmd_Fahrt[0], &cc.cmd_FahreNull, &cc.cmd_status, &cc.text_Geschwindigkeit})
        EXPECT_FALSE(c->enabled) << qPrintable(c->text);
    EXPECT_TRUE(cc.cmd_STOPP.enabled);
    // From then on: "off" and zeros, and no more polls; Stop writes to the unit itself.
    p.unit().clearReceived();
    cc.Aktualisieren();
    EXPECT_EQ(cc.lb_POS.text, QStringLiteral("off"));
    EXPECT_EQ(cc.text_Geschwindigkeit.text, QStringLiteral("0"));
    EXPECT_TRUE(p.unit().received().isEmpty());
    // Stop goes straight to the unit: "[1BR]" is received without a tick.
    cc.cmd_STOPP_Click();
    EXPECT_EQ(p.unit().received(), QStringList({"[1BR]"}));
    EXPECT_FALSE(cc.cmd_Fahrt[0].enabled);
    // Set up again, one miss does not turn it red at once.
    p.unit().setSilent(false);
    // Initialisierung starts the miss count afresh, so one miss after it stays green.
    cc.Initialisierung();
    p.unit().setSilent(true);
    cc.Aktualisieren();
    EXPECT_EQ(cc.sh_an_aus.colour, Green);
}

TEST_F(ControlCenterTest, PositionTextLinearByLocaleAndRotary)
{
    // 10000 counts per mm; digit index 2 gives the three decimals below.
    p.axisNo(1, 10000);
    p.flags.setDigitIndex(2);
    openForm(cc, 1);
    // 123456 counts / 10000 = 12.3456 mm, shown rounded as "12.346 mm".
    p.axis().setPosition(123456);
    EXPECT_EQ(cc.Aktualisieren(), 1);
    EXPECT_EQ(cc.lb_POS.text, QStringLiteral("12.346 mm"));
    // komma_frage switches the shown decimal point to a comma.
    p.registry.komma_frage = true;
    cc.Aktualisieren();
    EXPECT_EQ(cc.lb_POS.text, QStringLiteral("12,346 mm"));

    // A rejected poll is an answer, but no position: the display stays.
    p.unit().rejectNext(QStringLiteral("[1PA]"), 0x0005);
    // The position changes, but its poll is rejected, so the old text must remain.
    p.axis().setPosition(0);
    EXPECT_EQ(cc.Aktualisieren(), 1);
    EXPECT_EQ(cc.lb_POS.text, QStringLiteral("12,346 mm"));

    p.registry.komma_frage = false;
    p.flags.setDigitIndex(5);
    // Rotary axis, 36000 counts per turn, that is 100 counts per degree, with five decimals from
    // digit index 5.
    p.axisNo(1, 36000, 0.01, 50, 1, true);
    // Reading out again picks up the rotary record: degrees as unit and "U/s" for speed.
    cc.auslesen();
    // -9000 counts is -90°, shown as 270° within one turn.
    p.axis().setPosition(-9000);
    cc.Aktualisieren();
    EXPECT_EQ(cc.lb_POS.text, QStringLiteral("270.00000 °"));
    EXPECT_EQ(cc.cb_SchritteE.listIndex, Grad);
    EXPECT_EQ(cc.Label2.text, QStringLiteral("U/s"));
}

TEST_F(ControlCenterTest, ZeroMotorFactorNeverDivides)
{
    // Motor factor, vmin, vmax and amin all 0.
    p.axisNo(1, 0, 0, 0, 0);
    openForm(cc, 1);
    // The read-out reports the unusable parameters once.
    EXPECT_EQ(p.uiServices->messages.size(), 1);
    EXPECT_EQ(p.uiServices->messages.first().text, ControlCenterCore::ParameterError);
    // With factor 0 there is no millimetre value: the answered poll shows "off".
    p.axis().setPosition(5000);
    EXPECT_EQ(cc.Aktualisieren(), 1);
    EXPECT_EQ(cc.lb_POS.text, QStringLiteral("off"));
    // Limit and speed entries must not post anything with factor 0.
    cc.text_SLP.text = QStringLiteral("10");
    cc.text_SLP_LostFocus();
    cc.text_Geschwindigkeit.text = QStringLiteral("3");
    cc.text_Geschwindigkeit_LostFocus();
    EXPECT_EQ(cc.flagsenden, 0);
}

TEST_F(ControlCenterTest, LimitInputsColourTheSwitchesAndSoftwareLimits)
{
    // Plus switch at 5000 counts on the window's axis.
    SimAxis axis = p.axis();
    axis.model().setPlusSwitch(5000);
    openForm(cc, 1);
    // Checking cb_IN switches the input display on.
    cc.cb_IN.checked = true;
    cc.cb_IN_Click();
    // 6000 counts / 2000 = 3 mm, beyond the switch at 5000.
    axis.setPosition(6000);  // 3 mm, on the plus switch
    // 2.5 mm is 5000 counts; the axis at 3 mm is past it, so that box turns dark yellow, while -1
    // mm is not reached and stays white.
    cc.text_SLP.text = QStringLiteral("2.5");
    cc.text_SLM.text = QStringLiteral("-1");
    cc.Aktualisieren();
    EXPECT_EQ(cc.lb_ESP.colour, Red);
    EXPECT_EQ(cc.lb_ESM.colour, LightGray);
    EXPECT_EQ(cc.text_SLP.colour, DarkYellow);
    EXPECT_EQ(cc.text_SLM.colour, White);
    // An unanswered input poll ends the display.
    p.unit().setHandler(QStringLiteral("0IN"),
                        [](SimUnit&, const SimCommand&) { return std::optional<QByteArray>(QByteArray()); });
    cc.Aktualisieren();
    // One unanswered input poll switches the display off and resets switch and limit colours.
    EXPECT_FALSE(cc.cb_IN.checked);
    EXPECT_EQ(cc.lb_ESP.colour, LightGray);
    EXPECT_EQ(cc.text_SLP.colour, White);
}

// --- moves --------------------------------------------------------------------------------

TEST_F(ControlCenterTest, RelativeMoveEndsAtTheTargetAndButtonsReturnAfterTheLastBusyPoll)
{
    openForm(cc, 1);
    // Mode 1 is the relative move.
    cc.selectDriveMode(1);
    // 0.5 mm x 2000 = 1000 counts.
    cc.text_strecke.text = QStringLiteral("0.5");
    cc.cmd_Fahrt_Click(0);
    // Button 0 moves minus: -1000 as 32-bit two's complement is FFFFFC18, sent as "[1FR…]".
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1FRFFFFFC18]"));
    EXPECT_EQ(cc.flagsenden, 1);

    // The tick sends the post; the started move begins the motion poll and disables the move
    // buttons.
    cc.Aktualisieren();
    EXPECT_EQ(cc.flagpollen, 1);
    EXPECT_FALSE(cc.cmd_Fahrt[0].enabled);
    EXPECT_TRUE(cc.text_Geschwindigkeit.enabled);  // speeds stay usable during a motion
    // Ticks until the motion poll is over.
    const auto seen = untilStandstill();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(cc.flagpollen, 0);
    // Every entry but the last is the busy reply "[0po!]" with the button still off.
    for (qsizetype i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen.at(i).first, QStringLiteral("[0po!]"));
        EXPECT_FALSE(seen.at(i).second);
    }
    // The tick that sees the end turns the buttons back on in the same tick.
    EXPECT_NE(seen.last().first, QStringLiteral("[0po!]"));
    EXPECT_TRUE(seen.last().second);
    EXPECT_EQ(p.axis().position(), -1000);
    // The environment's enableAll hook was called when the move ended.
    EXPECT_GE(p.enableAllCalls, 1);
    EXPECT_TRUE(cc.lb_Fehler.text.startsWith(QStringLiteral("[1FRFFFFFC18]--->")));
}

TEST_F(ControlCenterTest, SilentOrStrayMotionPollIsNotTheEndOfAMotion)
{
    openForm(cc, 1);
    // 1 mm = 2000 counts = 7D0, absolute move with button 1.
    cc.text_strecke.text = QStringLiteral("1");
    cc.cmd_Fahrt_Click(1);
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1FA000007D0]"));
    // The motion poll now gets empty replies.
    p.unit().setHandler(QStringLiteral("0po"),
                        [](SimUnit&, const SimCommand&) { return std::optional<QByteArray>(QByteArray()); });
    cc.Aktualisieren();
    // One simulated second: the move is over, but no poll has said so, so the window keeps polling
    // with the buttons off.
    p.clockSource->advance(1.0);
    cc.Aktualisieren();
    EXPECT_EQ(cc.flagpollen, 1);
    EXPECT_FALSE(cc.cmd_Fahrt[1].enabled);
    // An empty handler returns the unit to its normal poll replies.
    p.unit().setHandler(QStringLiteral("0po"), {});
    // A lone final echo right after a silent poll may be that poll's late
    // reply: the window asks once more before the move counts as ended.
    cc.Aktualisieren();
    // The first normal reply after the silent polls does not end the move yet; the second does.
    EXPECT_EQ(cc.flagpollen, 1);
    cc.Aktualisieren();
    EXPECT_EQ(cc.flagpollen, 0);
    EXPECT_TRUE(cc.cmd_Fahrt[1].enabled);
    EXPECT_EQ(p.axis().position(), 2000);

    // Nor is a message from elsewhere that lands in front of each poll reply.
    p.unit().setStrayBefore("[0po", "[9XX!STRAY]");
    // Moves to absolute 0: "[1FA00000000]".
    cc.cmd_FahreNull_Click();
    cc.Aktualisieren();
    untilStandstill();
    // The result line shows the move's own final echo, not the stray message.
    EXPECT_EQ(cc.lb_Fehler.text, QStringLiteral("[1FA00000000]--->[1FA!]"));
    EXPECT_EQ(p.axis().position(), 0);

    // Another window moves the axis again before this one polls: the
    // standing unit answers with that move's final echo, which ends it.
    cc.cmd_Fahrt_Click(1);
    cc.Aktualisieren();
    ASSERT_EQ(cc.flagpollen, 1);
    // The window's move finishes before it polls again.
    while (p.axis().isMoving())
        p.clockSource->advance(0.01);
    // Someone else starts a relative move of 20A (522) counts on the same unit; ">" means it
    // started.
    EXPECT_EQ(p.transport().senden_empfangen(QStringLiteral("[1FR0000020A]")), QStringLiteral("[1FR>]"));
    while (p.axis().isMoving())
        p.clockSource->advance(0.01);
    // That move is over too, so its final echo "[1FR!]" is what the poll gets, and it ends this
    // window's motion poll.
    cc.Aktualisieren();
    EXPECT_EQ(cc.flagpollen, 0);
    EXPECT_EQ(cc.antwort_erhalten, QStringLiteral("[1FR!]"));
    EXPECT_TRUE(cc.cmd_Fahrt[1].enabled);
}

TEST_F(ControlCenterTest, PiezoMoveKeepsTheMoveButtons)
{
    openForm(cc, 1);
    // Mode 2 of the second mode group, then relative moves: 0.05 mm = 100 counts = 64, sent as
    // "[1MR…]".
    cc.ob_Fahrart2_Click(2);
    cc.selectDriveMode(1);
    cc.text_strecke.text = QStringLiteral("0.05");
    cc.cmd_Fahrt_Click(1);
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1MR00000064]"));
    // The tick sends the move and starts the motion poll.
    cc.Aktualisieren();
    // The move started (">" in the reply): the buttons are disabled as for
    // any move, but a piezo move keeps the move buttons and the modes.
    ASSERT_EQ(cc.flagpollen, 1);
    EXPECT_FALSE(cc.cmd_ESM.enabled);
    EXPECT_FALSE(cc.cmd_GX.enabled);
    EXPECT_TRUE(cc.cmd_Fahrt[0].enabled);
    EXPECT_TRUE(cc.cmd_Fahrt[1].enabled);
    EXPECT_TRUE(cc.cmd_FahreNull.enabled);
    for (const kit::Control& f : cc.Fahrart)
        EXPECT_TRUE(f.enabled);
}

TEST_F(ControlCenterTest, StopOverridesAPendingPost)
{
    openForm(cc, 1);
    cc.text_strecke.text = QStringLiteral("2");
    cc.cmd_Fahrt_Click(1);
    // Sets FlagDauer; together with the two fields below, Stop must clear all three.
    cc.sl_dauer_Change(3);
    cc.Dauerphase = 4;
    cc.FlagGrafikInit = 2;
    cc.cmd_STOPP_Click();
    // Stop replaces the pending "[1FA…]" post instead of queuing behind it.
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1BR]"));
    EXPECT_EQ(cc.FlagDauer, 0);
    EXPECT_EQ(cc.Dauerphase, 0);
    EXPECT_EQ(cc.FlagGrafikInit, 0);
    p.unit().clearReceived();
    // Only "[1BR]" goes out and the axis never leaves 0.
    cc.Aktualisieren();
    EXPECT_TRUE(p.unit().received().contains(QStringLiteral("[1BR]")));
    for (const QString& c : p.unit().received())
        EXPECT_FALSE(c.startsWith(QStringLiteral("[1FA")));
    EXPECT_EQ(p.axis().position(), 0);
}

TEST_F(ControlCenterTest, TargetsBeyondTheCounterAreRefusedAndBadDistancesRestored)
{
    openForm(cc, 1);
    // 5000 mm x 2000 is beyond the counter's end of 7FFFFF counts (4194.3035 mm): nothing is
    // posted and one RangeError is shown.
    cc.text_strecke.text = QStringLiteral("5000");  // 10 000 000 counts
    cc.cmd_Fahrt_Click(1);
    EXPECT_EQ(cc.flagsenden, 0);
    ASSERT_EQ(p.uiServices->messages.size(), 1);
    EXPECT_EQ(p.uiServices->messages.first().text, ControlCenterCore::RangeError);

    // 0.5 mm becomes 1000 counts in Strecke.
    cc.text_strecke.text = QStringLiteral("0.5");
    cc.text_strecke_LostFocus();
    EXPECT_DOUBLE_EQ(cc.Strecke, 1000);
    // Unparseable text restores the previous text and leaves Strecke as it was.
    cc.text_strecke.text = QStringLiteral("0.5x");
    cc.text_strecke_LostFocus();
    EXPECT_EQ(cc.text_strecke.text, QStringLiteral("0.5"));
    EXPECT_DOUBLE_EQ(cc.Strecke, 1000);
    // The unit is applied when a move is clicked, without leaving the box.
    cc.cb_SchritteE.listIndex = counts;
    cc.text_strecke.text = QStringLiteral("7");
    cc.cmd_Fahrt_Click(1);
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1FA00000007]"));
    // Limit mode posts nothing.
    cc.flagsenden = 0;
    cc.selectDriveMode(3);
    cc.cmd_Fahrt_Click(0);
    EXPECT_EQ(cc.flagsenden, 0);
}

// --- mailbox ------------------------------------------------------------------------------

TEST_F(ControlCenterTest, TwoCommandPostsGoOutInOrderAndShowTheLastReply)
{
    openForm(cc, 1);
    // Joystick mode; each click of the speed label replaces the post with a brake followed by "Cj"
    // (Slow) or "CJ" (Fast).
    cc.selectDriveMode(2);
    cc.lb_joyart_Click();  // Fast -> Slow
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1BR][1Cj]"));
    cc.lb_joyart_Click();
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1BR][1CJ]"));
    // Cleared so the order of this tick's commands can be read.
    p.unit().clearReceived();
    cc.Aktualisieren();
    const QStringList r = p.unit().received();
    // "[1CJ]" must directly follow "[1BR]".
    const qsizetype br = r.indexOf(QStringLiteral("[1BR]"));
    ASSERT_GE(br, 0);
    EXPECT_EQ(r.value(br + 1), QStringLiteral("[1CJ]"));
    // The result line shows the whole post and only the last command's reply.
    EXPECT_EQ(cc.lb_Fehler.text, QStringLiteral("[1BR][1CJ]--->[1CJ!]"));
    EXPECT_EQ(cc.flagsenden, 0);
}

TEST_F(ControlCenterTest, TrailingStatusQueryFollowsARejectionQuietly)
{
    openForm(cc, 1);
    // The status query is rejected once.
    p.unit().rejectNext(QStringLiteral("[0ST]"), 0x0014);
    // A post whose second command is a status query; set by hand.
    cc.Befehl_senden = QStringLiteral("[1IS][0ST]");
    cc.flagsenden = 1;
    p.unit().clearReceived();
    cc.Aktualisieren();
    // Mode 1: the rejection leads to one more status query, not to a box.
    EXPECT_EQ(p.unit().received().count(QStringLiteral("[0ST]")), 2);
    EXPECT_TRUE(p.uiServices->messages.isEmpty());
}

TEST_F(ControlCenterTest, StoreCommandsWaitFourSecondsOthersTheDefault)
{
    // Both store commands get empty replies, so each send waits out its whole timeout.
    openForm(cc, 1);
    const auto staysSilent = [](SimUnit&, const SimCommand&) { return std::optional<QByteArray>(QByteArray()); };
    p.unit().setHandler(QStringLiteral("0ff"), staysSilent);
    p.unit().setHandler(QStringLiteral("0fP"), staysSilent);
    cc.Befehl_senden = QStringLiteral("[0ff01]");
    cc.flagsenden = 1;
    double t0 = p.clockSource->now();
    cc.Aktualisieren();
    double waited = p.clockSource->now() - t0;
    // "[0ff01]" waits 4 s, and its missing reply shows as "1".
    EXPECT_GE(waited, 4.0);
    EXPECT_LT(waited, 4.2);
    EXPECT_EQ(cc.lb_Fehler.text, QStringLiteral("[0ff01]--->1"));

    cc.Befehl_senden = QStringLiteral("[0fP]");
    cc.flagsenden = 1;
    t0 = p.clockSource->now();
    cc.Aktualisieren();
    waited = p.clockSource->now() - t0;
    // "[0fP]" only waits the default time of about 0.2 s.
    EXPECT_GE(waited, 0.2);
    EXPECT_LT(waited, 0.4);
}

TEST_F(ControlCenterTest, PostWaitsWhileThePositionPollIsUnanswered)
{
    openForm(cc, 1);
    // Posts a version query.
    cc.cmd_version_Click();
    p.unit().setSilent(true);
    // The position poll goes unanswered, so the post is kept (flagsenden stays 1).
    cc.Aktualisieren();
    EXPECT_EQ(cc.flagsenden, 1);
    p.unit().setSilent(false);
    // Once the poll is answered, the pending post goes out in the same tick.
    cc.Aktualisieren();
    EXPECT_EQ(cc.flagsenden, 0);
    EXPECT_TRUE(cc.lb_Fehler.text.startsWith(QStringLiteral("[0VN]--->[0VN!")));
}

TEST_F(ControlCenterTest, EnlargedResultViewBreaksNewResultsIntoLines)
{
    openForm(cc, 1);
    // Clicking the result line toggles the enlarged view (Fehlerzeile_gross 1).
    cc.lb_Fehler_Click();
    EXPECT_EQ(cc.Fehlerzeile_gross, 1);
    cc.cmd_version_Click();
    cc.Aktualisieren();
    // In the enlarged view new results end with CR LF.
    EXPECT_TRUE(cc.lb_Fehler.text.endsWith(QStringLiteral("\r\n")));
    // Toggling back removes the line breaks again.
    cc.lb_Fehler_Click();
    EXPECT_FALSE(cc.lb_Fehler.text.contains(QStringLiteral("\r\n")));
    EXPECT_TRUE(cc.lb_Fehler.text.startsWith(QStringLiteral("[0VN]--->")));
}

// --- speed, acceleration and software limits ------------------------------------------------

TEST_F(ControlCenterTest, SpeedAndAccelerationEntriesAreClampedAndSent)
{
    openForm(cc, 1);  // vmin 0.01, vmax 50, amin 1
    // 0 is raised to vmin 0.01; raw value speed / vmin = 1, so "0001", and the bar sits at raw −
    // 32768.
    cc.text_Geschwindigkeit.text = QStringLiteral("0");
    cc.text_Geschwindigkeit_LostFocus();
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1VP0001]"));
    EXPECT_EQ(cc.text_Geschwindigkeit.text, QStringLiteral("0.0100"));
    EXPECT_EQ(cc.sli_v.value, 1 - 32768);

    // 99 is capped at vmax 50: 50 / 0.01 = 5000 = 1388.
    cc.text_Geschwindigkeit.text = QStringLiteral("99");
    cc.text_Geschwindigkeit_LostFocus();
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1VP1388]"));
    EXPECT_EQ(cc.text_Geschwindigkeit.text, QStringLiteral("50.0000"));

    // 40000 is capped at 32767 = 7FFF, with amin 1 as the step.
    cc.text_Beschleunigung.text = QStringLiteral("40000");
    cc.text_Beschleunigung_LostFocus();
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1AP7FFF]"));
    EXPECT_EQ(cc.text_Beschleunigung.text, QStringLiteral("32767.0"));
    // The tick writes the value into the simulated unit's "1AP".
    cc.Aktualisieren();
    EXPECT_EQ(p.axis().model().parameter("1AP"), QByteArray("7FFF"));

    // The bar at its lowest sends raw 0; positions beyond 16 raw bits send nothing.
    cc.sli_v_Change(-32768);
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1VP0000]"));
    cc.flagsenden = 0;
    for (int beyond : {32768, -32769, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        cc.sli_v_Change(beyond);
        EXPECT_EQ(cc.flagsenden, 0) << beyond;
    }
}

TEST_F(ControlCenterTest, ReadBackIntoTheBarsNeverPosts)
{
    // Unit values before opening: speed raw 32 (50), acceleration 100 (256).
    p.axis().model().setParameter("1VP", "0032");
    p.axis().model().setParameter("1AP", "0100");
    openForm(cc, 1);
    // Reading these back into the bars and boxes posts nothing.
    EXPECT_EQ(cc.flagsenden, 0);
    // Raw 50 x vmin 0.01 = 0.5, bar at 50 − 32768.
    EXPECT_EQ(cc.sli_v.value, 50 - 32768);
    EXPECT_EQ(cc.text_Geschwindigkeit.text, QStringLiteral("0.5000"));
    EXPECT_EQ(cc.sli_a.value, 256);
    EXPECT_EQ(cc.text_Beschleunigung.text, QStringLiteral("256.0"));
    // vmax / vmin = 5000: the bar ends at 5000 - 32768.
    EXPECT_EQ(cc.sli_v.max, 5000 - 32768);
    // A rejected read-back leaves bar and box as they were.
    p.unit().rejectNext(QStringLiteral("[1vP]"), 0x0005);
    // Reading again with "[1vP]" rejected changes nothing.
    cc.v_a_auslesen();
    EXPECT_EQ(cc.sli_v.value, 50 - 32768);
    EXPECT_EQ(cc.flagsenden, 0);
}

TEST_F(ControlCenterTest, SoftwareLimitsOnARotaryAxisAreSentAndReadBackInDegrees)
{
    // 100 counts per degree; Endschalter_minus is set to 0 for this record.
    p.axisNo(1, 36000, 0.01, 50, 1, true);
    p.store.axisRecordAt(1).Endschalter_minus = 0;
    openForm(cc, 1);
    // 90° x 100 = 9000 = 2328, sent as minus limit "L5"; Grenze_minus takes 9000 here.
    cc.text_SLM.text = QStringLiteral("90");
    cc.text_SLM_LostFocus();
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1L500002328]"));
    EXPECT_DOUBLE_EQ(cc.Grenze_minus, 9000);
    // The tick writes the limit into the simulated unit.
    cc.Aktualisieren();
    EXPECT_EQ(p.axis().model().parameter("1L5"), QByteArray("00002328"));

    // The box is cleared so the read-back must refill it from the unit.
    cc.text_SLM.text = QStringLiteral("0");
    cc.limits_auslesen();
    EXPECT_EQ(cc.text_SLM.text, QStringLiteral("90.00"));
    // The store's cursor moves after the read-back; record 1 holds 9000 and record 2 stays 0.
    p.store.setIndex(2);
    EXPECT_DOUBLE_EQ(p.store.axisRecordAt(1).PositionM, 9000);
    EXPECT_DOUBLE_EQ(p.store.axisRecordAt(2).PositionM, 0);

    // A limit beyond the counter (or beyond any whole number) is refused and
    // the box shows the limit in force again.
    for (const char* typed : {"100000", "99999999999999999999999999"}) {
        cc.flagsenden = 0;
        const QString before = cc.text_SLP.text;
        cc.text_SLP.text = QString::fromLatin1(typed);
        cc.text_SLP_LostFocus();
        EXPECT_EQ(cc.flagsenden, 0);
        // Each refusal adds a RangeError and restores the box.
        EXPECT_EQ(p.uiServices->messages.last().text, ControlCenterCore::RangeError);
        EXPECT_EQ(cc.text_SLP.text, before);
    }
}

TEST_F(ControlCenterTest, LimitWithinHalfAShownDigitBeyondTheCountersEndIsThatEnd)
{
    // 2000 counts per mm: the end is 4194.3035 mm, half a shown digit 10 counts.
    openForm(cc, 1);
    // x2000: 4194.3084 mm is 8388616.8 counts, within 10 of 7FFFFF (8388607), so it is sent as the
    // end, and the minus side as FF800001 (-8388607). 4194.3086 mm is 8388617.2, more than 10
    // beyond, so it is refused.
    for (const auto& [typed, sent] : {std::pair{"4194.3084", "[1L6007FFFFF]"},
                                      {"-4194.3084", "[1L5FF800001]"},
                                      {"4194.3086", ""},
                                      {"-4194.3086", ""}}) {
        cc.flagsenden = 0;
        // The sign picks the plus or the minus box.
        const bool plus = typed[0] != '-';
        (plus ? cc.text_SLP : cc.text_SLM).text = QString::fromLatin1(typed);
        plus ? cc.text_SLP_LostFocus() : cc.text_SLM_LostFocus();
        // What was posted if anything was, else the first message (empty if none).
        EXPECT_EQ(cc.flagsenden ? cc.Befehl_senden : p.uiServices->messages.value(0).text,
                  *sent ? QString::fromLatin1(sent) : ControlCenterCore::RangeError)
            << typed;
    }
}

TEST_F(ControlCenterTest, LimitOnASideWithASwitchLeavesTheTravelEnd)
{
    openForm(cc, 1);
    // 10 mm = 20000 = 4E20 is sent as plus limit, but Grenze_plus keeps its value on this record.
    const double vorher = cc.Grenze_plus;
    cc.text_SLP.text = QStringLiteral("10");
    cc.text_SLP_LostFocus();
    EXPECT_EQ(cc.Befehl_senden, QStringLiteral("[1L600004E20]"));
    EXPECT_DOUBLE_EQ(cc.Grenze_plus, vorher);
}

// --- the parameter cursor -------------------------------------------------------------------

TEST_F(ControlCenterTest, EveryParameterAccessUsesTheWindowsOwnAxis)
{
    openForm(cc, 1);
    // Another window moved the store's cursor; this window must still write its own record 1.
    p.store.setIndex(2);  // another window's axis
    cc.ob_Fahrart2_Click(1);
    EXPECT_EQ(p.store.axisRecordAt(1).Fahrart, 1);
    EXPECT_EQ(p.store.axisRecordAt(2).Fahrart, 0);
    // Mode 1 of the second group is marked "S".
    EXPECT_EQ(cc.Fahrart2_Kennung, QStringLiteral("S"));
    // Record 2 gets Endschalter_Plus 0, record 1 keeps its value; the enabled ESP button shows
    // Button_enable followed record 1.
    p.store.setIndex(2);
    p.store.axisRecordAt(2).Endschalter_Plus = 0;
    cc.Button_enable();
    EXPECT_TRUE(cc.cmd_ESP.enabled);
}

// --- graphic support, nested ticks ------------------------------------------------------------

TEST_F(ControlCenterTest, QuestionInsideATickDoesNotStack)
{
    openForm(cc, 1);
    // MouseUp(1) arms the graphics question (FlagGrafikInit 2) for the next tick.
    cc.pb_Grafikunterstuetzung_MouseUp(1);
    EXPECT_EQ(cc.FlagGrafikInit, 2);
    int nested = -1;
    qsizetype trafficInBox = -1;
    // Runs while the question is open: a nested tick inside it must return 0 and send nothing.
    p.uiServices->onMessage = [&](const RecordingUiServices::Message& m) {
        EXPECT_EQ(m.title, ControlCenterCore::GraphicsTitle);
        EXPECT_EQ(m.text, ControlCenterCore::GraphicsQuestionSimple);
        const qsizetype before = p.bus->traffic().size();
        nested = cc.Aktualisieren();
        trafficInBox = p.bus->traffic().size() - before;
    };
    // The question is answered with Cancel.
    p.uiServices->answers << MsgResult::Cancel;
    EXPECT_EQ(cc.Aktualisieren(), 1);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(trafficInBox, 0);
    EXPECT_EQ(cc.FlagGrafikInit, 0);
    // After Cancel: flag cleared, Referenzphase 0.5, and enableAll called once.
    EXPECT_DOUBLE_EQ(cc.Referenzphase, 0.5);
    EXPECT_EQ(p.enableAllCalls, 1);
}

TEST_F(ControlCenterTest, NoToTheQuestionMarksTheTravelPictureInvalid)
{
    openForm(cc, 1);
    // MouseUp(2) asks the detailed question; answering No marks the carriage line red.
    cc.pb_Grafikunterstuetzung_MouseUp(2);
    p.uiServices->answers << MsgResult::No;
    cc.Aktualisieren();
    EXPECT_EQ(p.uiServices->messages.last().text, ControlCenterCore::GraphicsQuestionFine);
    EXPECT_EQ(cc.FlagGrafikInit, 0);
    EXPECT_EQ(cc.line_schlitten.colour, Red);
}

// --- closing --------------------------------------------------------------------------------------

TEST_F(ControlCenterTest, ClosingAnOnlineWindowStopsItsAxisAndReselectsTheCurrentUnit)
{
    openForm(cc, 1);
    // The window is registered as control center 1 and made the active one.
    cc.Tag = 1;
    p.registry.CC.add(1, &cc);
    p.registry.CC_Aktivieren(1);
    // A 100 mm move, still running when the window closes.
    cc.text_strecke.text = QStringLiteral("100");
    cc.cmd_Fahrt_Click(1);
    cc.Aktualisieren();
    ASSERT_TRUE(p.axis().isMoving());
    // The transport's active unit is changed to "02" and the traffic record cleared.
    p.transport().einheit_waehlen(QStringLiteral("02"));
    p.bus->clearTraffic();

    cc.Form_Unload();
    const auto t = p.bus->traffic();
    // Closing sends exactly one brake, addressed to "01", puts "02" back as active unit and
    // removes the window from the registry.
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t.first().first, A);
    EXPECT_EQ(t.first().second, QStringLiteral("[1BR]"));
    EXPECT_EQ(p.transport().aktiveEinheit(), QStringLiteral("02"));
    EXPECT_FALSE(p.axis().isMoving());
    EXPECT_TRUE(p.registry.CC.isEmpty());
    EXPECT_EQ(p.registry.CC_I, 0);
}

TEST_F(ControlCenterTest, ClosingAnOfflineWindowSendsNothing)
{
    // The unit never answers, so the window opens offline.
    p.unit().setSilent(true);
    openForm(cc, 1);
    p.bus->clearTraffic();
    cc.Form_Unload();
    EXPECT_TRUE(p.bus->traffic().isEmpty());
}

TEST_F(ControlCenterTest, ClosingUnbindsOnlyTheToolWindowsOfThisWindow)
{
    // Control loop window stub: its methods do nothing.
    struct Loop final : IControlLoopWindow
    {
        void Diag_Aufzeichnung(int&) override {}
        void regelkreisauslesen() override {}
        void regelkreisschreiben() override {}
        void eepromspeichern() override {}
    } loopState;
    QList<TrackedWindow*> unload;
    ControlCenterEnv e = p.env();
    e.unload = [&](TrackedWindow* w) { unload << w; };
    e.controlLoop = [&]() -> IControlLoopWindow* { return &loopState; };
    // Both centers share the hooks and the stub.
    ControlCenterCore centerOne(e), two(e);
    centerOne.Tag = 1;
    two.Tag = 2;
    p.registry.CC.add(1, &centerOne);
    p.registry.CC.add(2, &two);
    p.registry.frm_controlparameter = &loopState;

    // Window 1 binds the control loop window and is marked green with the window switched on.
    centerOne.cmd_ControllP_Click();
    loopState.an_aus = 1;
    centerOne.cmd_ControllP.colour = Green;
    // Window 2 takes it over: CCIndex 2, window 1's button grey.
    two.cmd_ControllP_Click();
    EXPECT_EQ(loopState.CCIndex, 2);
    EXPECT_EQ(centerOne.cmd_ControllP.colour, LightGray);

    // Window 1 no longer owns it, so closing it unloads nothing; CC_I then refers to window 2.
    centerOne.Form_Unload();
    EXPECT_TRUE(unload.isEmpty());
    EXPECT_EQ(p.registry.CC_I, 2);
    // Closing the owner unloads the control loop window and sets its an_aus to 0.
    two.Form_Unload();
    EXPECT_EQ(unload, QList<TrackedWindow*>({&loopState}));
    EXPECT_EQ(loopState.an_aus, 0);
}

TEST_F(ControlCenterTest, OneEWindowButtonTogglesTheStreamWhenTheRecorderIsOff)
{
    openForm(cc, 1);
    // The first click turns the stream on (FlagEW 1, dark yellow) and the tick sends "[1eW]"; the
    // second turns it off again.
    cc.cmd_eW_Click();
    EXPECT_EQ(cc.FlagEW, 1);
    EXPECT_EQ(cc.cmd_eW.colour, DarkYellow);
    p.unit().clearReceived();
    cc.Aktualisieren();
    EXPECT_TRUE(p.unit().received().contains(QStringLiteral("[1eW]")));
    cc.cmd_eW_Click();
    EXPECT_EQ(cc.FlagEW, 0);
    EXPECT_EQ(cc.cmd_eW.colour, LightGray);
}

// --- register reply handed to the initialisation list window --------------------------------

namespace {

// The initialisation list window as the control center sees it.
class InitWindowDouble : public IInitWindow
{
public:
    // Keeps every value handed over, in order.
    void setCb_start(bool) override {}
    void setLb_wert(const QString& text) override { lb_wert << text; }
    void setSli_wert(int value) override { sli_wert << value; }
    QStringList lb_wert;
    QList<int> sli_wert;
};

// Three hex digits in the unit's register and the signed value the window must hand over.
struct RegisterReply
{
    const char* digits;
    int shown;  // the 12-bit signed value
};

class RegisterReplyTest : public ControlCenterTest, public ::testing::WithParamInterface<RegisterReply>
{
};

}  // namespace

// A second command "[1eS]" in a post is followed by both values going to the init window.
TEST_P(RegisterReplyTest, SecondCommandEsHandsTheDigitsAndTheSignedValueToTheInitWindow)
{
    InitWindowDouble init;
    ControlCenterEnv e = p.env();
    // The window finds this double as its open init window.
    e.existingInitWindow = [&init]() -> IInitWindow* { return &init; };
    ControlCenterCore c(e);
    SimEeprom& eeprom = p.axis().model().eeprom();
    // A three-digit register "1ES", read back with "1eS".
    eeprom.addRegister({"1ES", 3, false, "1eS"});
    ASSERT_TRUE(eeprom.setValue("1ES", GetParam().digits));
    openForm(c, 1);
    // Position query first, register query second.
    c.Befehl_senden = QStringLiteral("[1PA][1eS]");
    c.flagsenden = 1;
    c.Aktualisieren();
    EXPECT_TRUE(p.unit().received().contains(QStringLiteral("[1eS]")));
    EXPECT_EQ(init.lb_wert, QStringList{QString::fromLatin1(GetParam().digits)});
    EXPECT_EQ(init.sli_wert, QList<int>{GetParam().shown});
    // The window's reply becomes the signed value as decimal text.
    EXPECT_EQ(c.antwort_erhalten, QString::number(GetParam().shown));
    // Any other second command hands nothing over.
    c.Befehl_senden = QStringLiteral("[1PA][0ST]");
    c.flagsenden = 1;
    c.Aktualisieren();
    EXPECT_EQ(init.sli_wert.size(), 1);
}

// 12-bit two's complement: FFF = -1, 7FF = 2047 (largest), 800 = -2048 (smallest), 000 = 0, 07F =
// 127.
INSTANTIATE_TEST_SUITE_P(Values, RegisterReplyTest,
                         ::testing::Values(RegisterReply{"FFF", -1}, RegisterReply{"7FF", 2047},
                                           RegisterReply{"800", -2048}, RegisterReply{"000", 0},
                                           RegisterReply{"07F", 127}));

// --- surroundings and failures ------------------------------------------------------------

TEST_F(ControlCenterTest, HooksLeftEmptyDoNothing)
{
    // Each optional hook is emptied; the window must skip them instead of calling them.
    ControlCenterEnv e = p.env();
    e.enableAll = {};
    e.recorder = {};
    e.controlLoop = {};
    e.initWindow = {};
    e.existingInitWindow = {};
    e.unload = {};
    e.driftActive = {};
    e.motfaktor_berechnen = {};
    ControlCenterCore emptyFlag(e);
    // Opening, tool buttons, a move, a tick and closing all run without the hooks; closing still
    // brakes the axis.
    openForm(emptyFlag, 1);
    emptyFlag.cmd_ControllP_Click();
    emptyFlag.cmd_Init_Click();
    emptyFlag.cmd_Fahrt_Click(1);
    EXPECT_EQ(emptyFlag.Aktualisieren(), 1);
    emptyFlag.Form_Unload();
    EXPECT_EQ(p.unit().received().last(), QStringLiteral("[1BR]"));
}

TEST_F(ControlCenterTest, AFailingStepIsLoggedAndTheWindowStaysUsable)
{
    QStringList failures;
    // The failure sink is global; it is reset at the end so later tests are not affected.
    kit::setFailureSink([&failures](const QString& where, const QString&) { failures << where; });
    ControlCenterEnv e = p.env();
    // The motor factor calculation throws during the read-out.
    e.motfaktor_berechnen = []() -> CalcResult { throw std::runtime_error("calculation failed"); };
    ControlCenterCore c(e);
    int shown = 0;
    // The view's second slot counts how often the window shows its state.
    c.setView({nullptr, [&shown] { ++shown; }, {}});
    openForm(c, 1);
    // The read-out threw: it is given up, the window shows its state and
    // the next tick serves the axis as usual.
    EXPECT_EQ(failures, QStringList{"Controlcenter auslesen"});
    // The read-out is given up (FlagAuslesen 0), the state is still shown, and the next tick
    // serves the axis.
    EXPECT_EQ(c.FlagAuslesen, 0);
    EXPECT_GT(shown, 0);
    EXPECT_EQ(c.Aktualisieren(), 1);
    // Removes this test's sink.
    kit::setFailureSink({});
}
