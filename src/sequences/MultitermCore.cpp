/*
 * Runs the multi-unit terminal's sends. Each row's command is cut to its last bracket pair. Its
 * unit is selected either by the row's own address or by the current type and box, taken from a
 * table filled in Form_Load. The command is then exchanged on the port, and the reply, its colour
 * and any error are shown back in the row. senden walks the ticked rows in order and times the
 * pass, and Timer1_Timer repeats it in "Dauer" mode until continuousOff runs; FlagBelegt is held
 * at 1 during each selection and exchange so a tick skips its pass then. Test files keep the rows
 * in the one order fileText writes and ptestld_Click reads.
 */
#include "MultitermCore.h"

#include "Clock.h"
#include "Format.h"
#include "LineReply.h"
#include "Protocol.h"
#include "SerialPort.h"
#include "UiServices.h"
#include "ValueFile.h"

#include <QScopedValueRollback>

#include <cmath>

namespace {
// One selectable unit type: the number that indexes Adresstabelle, the text that starts its
// selections and the name shown beside it.
struct TypeEntry
{
    int unitType;
    const char* text;
    const char* name;
};
// Indexed by the VTyp slider (0 to 8), so slider position and unit type differ from position 6 on;
// position 8, for example, gives type 12 with text "C". Types not listed keep empty table rows.
const TypeEntry ProbeTypes[] = {{0, "0", "Mot"},  {1, "1", "IK"}, {2, "2", "AK"},  {3, "3", "AKIK"}, {4, "4", "ADA"},
                                {5, "5", "AK16"}, {7, "7", "EA"}, {8, "8", "Mot"}, {12, "C", "UM"}};
// Shown in a row whose command has no usable bracket pair or whose unit cannot be selected.
const QString Incomplete = QStringLiteral("!?");
}  // namespace

MultitermCore::MultitermCore(MultitermEnv env) : m_env(std::move(env))
{
    for (int i = 0; i < MaxRows; ++i) {
        // Rows 0 to 13 start with an empty bracket pair; the last two rows hold the protocol's
        // version and status commands.
        tsend[i].text = i < 14 ? QStringLiteral("[]") : i == 14 ? protocol::Version : protocol::Status;
        tempf[i].colour = White;
    }
    cDauer.text = QStringLiteral("Dauer");
    chWaitpos.text = QStringLiteral("timeout = 10s");
    tTyp.text = QStringLiteral("0");
    ltyp.text = QStringLiteral("Mot");
    tBox.text = QStringLiteral("1");
}

void MultitermCore::Form_Load()
{
    // Every entry is cleared first, so unlisted types and boxes 16 to 30 stay empty and selectRow
    // reports them as incomplete.
    for (auto& zeile : Adresstabelle)
        for (auto& e : zeile)
            e.clear();
    for (const auto& t : ProbeTypes)
        for (int b = 0; b < 16; ++b)
            Adresstabelle[t.unitType][b] =
                protocol::selection(QLatin1String(t.text) + QString::number(b, 16).toUpper());
    Zeitlimit = 4;
    AktBox = 1;
    AktTyp = 0;
    Fehlerzaehler = 0;
    m_timer1 = true;
}

void MultitermCore::writeBytes(const QByteArray& bytes)
{
    // Only a selection that reached the port (it starts with DC2) updates m_selected, the address
    // passed to answered with later replies.
    if (line::writeOnPort(*m_env.port, *m_env.clock, m_env.lineRecord, bytes) && bytes.startsWith(protocol::DC2))
        m_selected = QString::fromLatin1(bytes.mid(1));
}

void MultitermCore::adresse_senden()
{
    // FlagBelegt returns to its previous value when the function returns, so a timer tick during
    // the write does nothing.
    const QScopedValueRollback<int> busyHold(FlagBelegt, 1);
    // The bounds match the table's 16 by 31 size; an out-of-range type or box writes nothing.
    if (AktTyp >= 0 && AktTyp < 16 && AktBox >= 0 && AktBox < 31)
        writeBytes(Adresstabelle[AktTyp][AktBox].toLatin1());
}

bool MultitermCore::Klammertest()
{
    const qsizetype close = Sendetext.lastIndexOf(QLatin1Char(']'));
    // The opening bracket is searched only before the last closing one: "x[A1][B2]y" becomes
    // "[B2]". With no ']' or no '[' before it, Sendetext is left unchanged.
    const qsizetype open = close < 0 ? -1 : Sendetext.lastIndexOf(QLatin1Char('['), close);
    if (open < 0)
        return false;
    Sendetext = Sendetext.mid(open, close - open + 1);
    return true;
}

void MultitermCore::MTsenden()
{
    const QScopedValueRollback<int> busyHold(FlagBelegt, 1);
    ISerialPort& port = *m_env.port;
    IClock& clock = *m_env.clock;
    Empfangstext.clear();
    // The reply is read by the bus line's rule: the time limit counts until
    // its first character, and a started reply is read on while characters
    // keep coming. Bytes waiting before the send (the tail of an earlier
    // reply) are dropped and shown. A reply without end is cut at the bound,
    // what follows dropped, and counts as a time-out, as does a port that
    // vanished during the wait.
    const line::PortExchange x =
        line::exchangeTyped(port, clock, m_env.lineRecord, Sendetext.toLatin1(), Zeitlimit, m_late);
    // Bytes dropped before the send are shown as their count followed by at most MaxReply of them;
    // a time-out below overwrites this line.
    if (!x.discarded.isEmpty())
        lFehler.text = QString::number(x.discarded.size()) + QString::fromLatin1(x.discarded.left(protocol::MaxReply));
    Empfangstext = QString::fromLatin1(x.reply.bytes);
    // Other windows hear of the exchange only when the command was written, addressed to the unit
    // the last selection named.
    if (x.written)
        m_env.answered(m_selected, Sendetext, Empfangstext);
    // A cut or timed-out reply marks the row yellow and counts an error; a complete reply is
    // yellow only when the protocol reads it as refused.
    if (!x.reply.complete()) {
        tempf[Zeile].colour = Yellow;
        ++Fehlerzaehler;
        lFehler.text = QString::number(Fehlerzaehler) + Sendetext + Empfangstext;
    } else {
        tempf[Zeile].colour = protocol::replyStatus(Empfangstext) == protocol::ReplyStatus::Refused ? Yellow : White;
    }
}

bool MultitermCore::portReady(int zeile)
{
    // A closed port gets one attempt to open; on failure the row shows "?" in yellow, which senden
    // treats as a lost connection.
    if (!m_env.port->isOpen())
        m_env.port->open();
    if (m_env.port->isOpen())
        return true;
    tempf[zeile].text = QStringLiteral("?");
    tempf[zeile].colour = Yellow;
    return false;
}

bool MultitermCore::selectRow(int zeile)
{
    const QString unitAddress = Text1[zeile].text;
    // The row's own address takes priority over the type and box sliders and is written without
    // any table check.
    if (!unitAddress.isEmpty()) {
        writeBytes(protocol::selection(unitAddress).toLatin1());
        return true;
    }
    // Without a row address, an out-of-range or empty table entry, such as box 16 or an unlisted
    // type, leaves "!?" and nothing is written.
    if (AktTyp < 0 || AktTyp >= 16 || AktBox < 0 || AktBox >= 31 || Adresstabelle[AktTyp][AktBox].isEmpty()) {
        tempf[zeile].text = Incomplete;
        return false;
    }
    adresse_senden();
    return true;
}

void MultitermCore::sendLine(int i)
{
    Sendetext = tsend[i].text;
    // Three characters is the shortest command that can hold a bracket pair, such as "[x]".
    if (Sendetext.size() < 3 || !Klammertest()) {
        tempf[i].text = Incomplete;
        return;
    }
    // Rows addressed "FE" or "00" are written without waiting for a reply, so their reply box
    // stays empty.
    if (Text1[i].text == QLatin1String("FE") || Text1[i].text == QLatin1String("00")) {
        writeBytes(Sendetext.toLatin1());
        return;
    }
    // A port closed since portReady counts as an error and ends "Dauer" mode.
    if (!m_env.port->isOpen()) {
        tempf[i].text = QStringLiteral("?");
        tempf[i].colour = Yellow;
        ++Fehlerzaehler;
        continuousOff();
        return;
    }
    MTsenden();
    // No reply at all shows "?", so senden ends the pass with "keine Verbindung".
    if (Empfangstext.isEmpty()) {
        Empfangstext = QStringLiteral("?");
        continuousOff();
    }
    tempf[i].text = Empfangstext;
    Empfangstext.clear();
}

void MultitermCore::Cosend_Click(int i)
{
    if (i < 0 || i >= MaxRows)
        return;
    // Zeile tells MTsenden which row's colour to set.
    Zeile = i;
    tempf[i].text.clear();
    if (!portReady(i))
        return;
    // The command is checked before anything is written.
    Sendetext = tsend[i].text;
    if (Sendetext.size() < 3 || !Klammertest()) {
        tempf[i].text = Incomplete;
        return;
    }
    if (!selectRow(i))
        return;
    sendLine(i);
}

void MultitermCore::senden()
{
    IClock& clock = *m_env.clock;
    // Times are rounded to milliseconds before subtracting: 12.3456 and 13.0004 become 12.346 and
    // 13.000, shown as 0.654.
    const double start = std::round(clock.now() * 1000.0) / 1000.0;
    for (auto& t : tempf)
        t.text.clear();
    // Row 0 carries the "?" when the port cannot be opened, and the pass ends before any row is
    // sent.
    if (!portReady(0)) {
        lDauer.text = NoConnection;
        continuousOff();
        return;
    }
    // The current type and box are selected once before the rows, even when every row has its own
    // address.
    adresse_senden();
    for (int i = 0; i < MaxRows; ++i) {
        if (csend[i].checked) {
            Zeile = i;
            if (selectRow(i))
                sendLine(i);
        }
        // The check runs after every row, ticked or not; a "?" from a closed port or a missing
        // reply ends the pass, and the rows below stay empty.
        if (tempf[i].text == QLatin1String("?")) {
            lDauer.text = NoConnection;
            break;
        }
    }
    const double endAt = std::round(clock.now() * 1000.0) / 1000.0;
    lZeit.text = formatMask(endAt - start, QStringLiteral("##0.000"), false);
}

void MultitermCore::CSenden_Click()
{
    lFehler.text.clear();
    // Colours and the error line are reset only by this click, not by timer passes, so a yellow
    // row stays yellow through a "Dauer" run.
    for (auto& t : tempf)
        t.colour = White;
    lDauer.text.clear();
    senden();
}

void MultitermCore::continuousOff()
{
    cDauer.checked = false;
    m_timer1 = false;
}

void MultitermCore::tsend_Change(int i)
{
    if (i >= 0 && i < MaxRows)
        keepWindows1252(tsend[i].text);
}

void MultitermCore::cDauer_Click()
{
    if (cDauer.checked) {
        // Ticking restarts the pass count from zero and turns the timer back on after
        // continuousOff or cmd_exit_Click stopped it.
        Dauerzaehler = 0;
        lDauer.text = QStringLiteral("0");
        m_timer1 = true;
    } else {
        m_timer1 = false;
    }
}

void MultitermCore::Timer1_Timer()
{
    // A tick does nothing while a selection or exchange holds FlagBelegt, or once "Dauer" is
    // unticked.
    if (FlagBelegt == 1 || !cDauer.checked)
        return;
    senden();
    // A pass that lost the connection keeps "keine Verbindung" in view.
    if (!cDauer.checked)
        return;
    ++Dauerzaehler;
    lDauer.text = QString::number(Dauerzaehler);
}

void MultitermCore::chWaitpos_Click()
{
    // The limit is passed to exchangeTyped as the wait for the reply's first character.
    Zeitlimit = chWaitpos.checked ? 10 : 0.5;
    chWaitpos.text = chWaitpos.checked ? QStringLiteral("timeout = 10s") : QStringLiteral("timeout = 0.5s");
}

void MultitermCore::VTyp_Change()
{
    continuousOff();
    // Out-of-range slider values are clamped to the nine table entries.
    const auto& t = ProbeTypes[std::clamp(VTyp.value, 0, 8)];
    AktTyp = t.unitType;
    tTyp.text = QLatin1String(t.text);
    ltyp.text = QLatin1String(t.name);
}

void MultitermCore::VBox_Change()
{
    continuousOff();
    // The box is shown as one hex digit: 11 shows "B".
    AktBox = std::clamp(VBox.value, 0, 15);
    tBox.text = QString::number(AktBox, 16).toUpper();
}

QByteArray MultitermCore::fileText() const
{
    // The order here is the order ptestld_Click reads: 16 commands, 16 include flags as 1 or 0, 16
    // addresses, then the VTyp and VBox slider positions rather than the unit type.
    ValueFileWriter w;
    for (const auto& t : tsend)
        w.writeString(t.text);
    for (const auto& c : csend)
        w.writeInteger(c.checked ? 1 : 0);
    for (const auto& a : Text1)
        w.writeString(a.text);
    w.writeInteger(VTyp.value);
    w.writeInteger(VBox.value);
    return w.data();
}

void MultitermCore::ptestld_Click()
{
    continuousOff();
    FileDialogRequest r;
    r.filter = LoadFilter;
    r.folder = m_env.programFolder();
    r.fileName = QStringLiteral("test_.qvt");
    r.defaultExt = QStringLiteral("qvt");
    const QString pathName = m_env.ui->openFile(r);
    if (pathName.isEmpty())
        return;
    // Each caller supplies the error number and text that are shown.
    const auto reportError = [this](int lineNumber, const QString& text) {
        m_env.ui->message(QStringLiteral("error: %1, %2\n file not found or failure").arg(lineNumber).arg(text));
    };
    auto reader = ValueFileReader::fromFile(pathName);
    if (!reader) {
        reportError(53, QStringLiteral("File not found"));
        return;
    }
    // The whole file is read before any row changes.
    std::array<QString, MaxRows> commands, unitAddresses;
    std::array<bool, MaxRows> included{};
    bool ok = true;
    // Each loop stops at its first failed read, and ok then skips every remaining read.
    for (int i = 0; i < MaxRows && ok; ++i) {
        const auto s = reader->readString();
        ok = s.has_value();
        commands[i] = s.value_or(QString());
    }
    for (int i = 0; i < MaxRows && ok; ++i) {
        const auto v = reader->readInteger();
        ok = v.has_value();
        included[i] = v.value_or(0) != 0;
    }
    for (int i = 0; i < MaxRows && ok; ++i) {
        const auto s = reader->readString();
        ok = s.has_value();
        unitAddresses[i] = s.value_or(QString());
    }
    // The box is read only when the type was.
    const auto unitType = ok ? reader->readInteger() : std::nullopt;
    const auto box = unitType ? reader->readInteger() : std::nullopt;
    if (!ok || !unitType || !box) {
        reportError(62, QStringLiteral("Input past end of file"));
        return;
    }
    // Values outside the slider ranges are refused before anything is applied.
    if (!VTyp.contains(*unitType) || !VBox.contains(*box)) {
        reportError(13, QStringLiteral("Type mismatch"));
        return;
    }
    for (int i = 0; i < MaxRows; ++i) {
        tsend[i].text = commands[i];
        csend[i].checked = included[i];
        Text1[i].text = unitAddresses[i];
    }
    // The values go through VTyp_Change and VBox_Change so that AktTyp, AktBox and their labels
    // follow; both also end "Dauer" mode.
    VTyp.value = *unitType;
    VTyp_Change();
    VBox.value = *box;
    VBox_Change();
    // Replies from before the load are cleared, since they belong to the old rows.
    for (auto& t : tempf)
        t.text.clear();
}

void MultitermCore::pTestsp_Click()
{
    continuousOff();
    FileDialogRequest r;
    r.filter = SaveFilter;
    r.folder = m_env.programFolder();
    r.fileName = QStringLiteral("test_.qvt");
    r.defaultExt = QStringLiteral("qvt");
    const QString pathName = m_env.ui->saveFile(r);
    if (pathName.isEmpty())
        return;
    // Only a failed write is reported; the file written is always the full fileText.
    if (!writeValueFile(pathName, fileText()))
        m_env.ui->message(QStringLiteral("error: 75, Path/File access error\nfile not found or failure"));
}
