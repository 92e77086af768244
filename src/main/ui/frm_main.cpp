/*
 * The program's main window: it builds the menu bar under the names of MenuNames, opens the port
 * remembered in the settings at start-up, and runs the main loop on Timer1 while no holder keeps
 * it and at least one control center or probe window is registered. Menu handlers open control
 * centers, probe windows, tool windows and the port dialog, and most take a named hold on the loop
 * and lock the menus through Disable_all until that holder is released and enableWhenLoopRuns
 * gives them back. Callbacks left on the transport and serial port, and the handlers for a
 * window's end, check the shared m_alive token first, so nothing reaches the frame once its
 * destructor has run. MDIForm_Load follows construction; MDIForm_Unload stops what may move while
 * the port is still open and only then closes it and the other windows.
 */
#include "frm_main.h"

#include "BusTransport.h"
#include "Clock.h"
#include "CommLog.h"
#include "CoreContext.h"
#include "Format.h"
#include "SerialPort.h"
#include "Settings.h"
#include "UiServices.h"
#include "UsbBridge.h"
#include "frm_Bedienungsanleitung.h"
#include "frm_aufzeichnen.h"
#include "frm_com.h"
#include "frm_communication.h"
#include "frm_meldung.h"
#include "frm_rr.h"
#include "frm_wait.h"
#include "Form.h"
#include "Guarded.h"
#include "ScreenFit.h"
#include "MenuNames.h"
#include "StartupSettings.h"
#include "globale_Funktionen.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QtDebug>

#include <exception>
#include <stdexcept>

namespace {
// The transport names that Schnittstelle holds; "USB" is also the port text stored under
// Backup_CommPort for the bridge.
const QString Usb = QStringLiteral("USB");
const QString Com = QStringLiteral("COM");
const QString SimulatorMessage = QStringLiteral("Öffnen sie vorher ein Controlcenter zur Sicherheit");
const QString ManualMessage = QStringLiteral("Installieren sie bitte Acrobat Reader");
const QString ManualTitle = QStringLiteral("Fehler beim Öffnen der Datei!");

// Entries locked by Disable_all, in the order it locks them.
const QStringList LockedEntries{
    Menu::MultiT,         Menu::Ablauf, Menu::Achsenerkennung, Menu::Kontroll, Menu::Download2, Menu::Joystick_Abgleich,
    Menu::Dateispeichern, Menu::MGED,   Menu::AKabgleich,      Menu::Optionen, Menu::TasterC,   Menu::Download,
};
// Entries unlocked by Enable_all in every mode.
const QStringList UnlockedEntries{
    Menu::Achsenerkennung, Menu::Kontroll, Menu::Joystick_Abgleich, Menu::Download2, Menu::Dateispeichern, Menu::MGED,
    Menu::Optionen,        Menu::TasterC,  Menu::Download,
};

}  // namespace

frm_main::frm_main(CoreContext& core, QWidget* parent)
    : QMainWindow(parent), m_core(core), m_loop(*this, core.transport()), m_alive(std::make_shared<int>(0))
{
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(Caption);
    m_mdi = new QMdiArea(this);
    // A child window larger than the area, or placed beyond it, is reached
    // by scrolling; top-level windows are fitted to the screen.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    new kit::ScreenFit(this);
    setCentralWidget(m_mdi);
    // Wide enough for the whole menu bar, but never larger than the screen.
    QSize size(1400, 800);
    // The wanted size is cut to the screen's free area in each dimension: a 1280×720 free area
    // turns 1400×800 into 1280×720, and a 1920×1040 one leaves it at 1400×800.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TickInterval);
    // The main loop runs at 1 ms; a precise timer skips the coarse-timer
    // slack computations on every tick.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &frm_main::Timer1_Timer);

    // Achsenliste gets one empty slot per axis, so arrayAchsenAe can assign by index without
    // growing the list; Adresse_eintragen later appends every slot to a new control center, the
    // empty ones included.
    for (int i = 0; i < AxisCount; ++i)
        Achsenliste << QString();

    buildMenus();

    std::weak_ptr<int> alive = m_alive;
    // Each hook checks the weak copy of m_alive before it touches the frame; the serial port and
    // the transport can outlive the frame, and the destructor also clears these hooks.
    m_core.serial().onLost = [this, alive](const QString& reason) {
        if (alive.lock())
            portLost(reason);
    };
    m_core.transport().closedPortUsed = [this, alive] {
        if (alive.lock())
            noteClosedPortUsed();
    };
    // A reference run counts as active only while the current control center has FlagGrafikInit 1;
    // with no current center, or once the frame is gone, it is false.
    m_core.transport().referenceRunActive = [this, alive] {
        if (!alive.lock())
            return false;
        const IControlCenter* c = currentControlCenter();
        return c && c->FlagGrafikInit == 1;
    };
    // The window the operator is using paints what its step has set before
    // the program waits on the bus (a store takes seconds).
    m_core.transport().beforeLongWait = [] { kit::Form::paintBeforeWait(); };
    // Owed stops are offered on a timer of their own: whether the main loop
    // runs or a window owns the port, between that window's steps.
    m_owedTimer = new QTimer(this);
    m_owedTimer->setTimerType(Qt::PreciseTimer);
    connect(m_owedTimer, &QTimer::timeout, this, &frm_main::offerOwedStop);
    // Whenever the owed stops change, the offer timer is retuned to the period they ask for, or
    // stopped.
    m_core.transport().owedStops().changed = [this, alive] {
        if (alive.lock())
            updateOwedTimer();
    };
    // Starts the offer timer at once if stops are already owed when the frame is built.
    updateOwedTimer();
}

// m_alive goes first: the destroyed handlers connected in placeInMdi and trackShared still fire
// while the child windows are deleted, and must find the frame dead. Timer1 is stopped and the
// transport and port hooks are cleared, so neither the loop nor a lost port calls into the frame
// again.
frm_main::~frm_main()
{
    // Windows that leave the registry when their form goes must not reach
    // back into a half-destroyed frame.
    m_alive.reset();
    Timer1->stop();
    m_core.transport().referenceRunActive = nullptr;
    m_core.transport().beforeLongWait = nullptr;
    m_core.transport().closedPortUsed = nullptr;
    m_core.transport().owedStops().changed = nullptr;
    m_core.serial().onLost = nullptr;
}

// --- Menus -------------------------------------------------------------------

QMenu* frm_main::addMenu(const QString& name, const QString& caption)
{
    // The menu's own action is registered under the menu's name, so menuEntry can lock a whole
    // menu, as Disable_all does with Dateispeichern and Achsenerkennung.
    QMenu* menu = menuBar()->addMenu(caption);
    menu->setObjectName(name);
    QAction* action = menu->menuAction();
    action->setObjectName(name);
    m_entries.insert(name, action);
    m_entryOrder << name;
    return menu;
}

QAction* frm_main::addEntry(QMenu* menu, const QString& name, const QString& caption)
{
    // A null menu puts the entry straight on the menu bar, as with Kontroll, COM-Options and CF.
    QAction* action = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
    action->setObjectName(name);
    m_entries.insert(name, action);
    m_entryOrder << name;
    return action;
}

void frm_main::connectEntry(const QString& name, std::function<void()> handler)
{
    QAction* action = menuEntry(name);
    // checked is the state Qt has already set. Example: IR unchecked, a click makes it true, this
    // sets it back to false, and mnuIR_Click then flips it to true itself.
    connect(action, &QAction::triggered, this, [action, handler = std::move(handler), name](bool checked) {
        // Qt flips a checkable entry before it reports the click; the
        // handlers set the check mark themselves from the state it had.
        if (action->isCheckable())
            action->setChecked(!checked);
        // An error thrown by the handler, such as menuEntry's out_of_range, ends in kit::guarded
        // under the entry's name rather than leaving the slot.
        kit::guarded(qPrintable(QStringLiteral("menu ") + name), handler);
    });
}

void frm_main::buildMenus()
{
    QMenu* fileMenu = addMenu(Menu::Dateispeichern, QStringLiteral("Datei"));
    addEntry(fileMenu, Menu::Laden, QStringLiteral("Motordaten Laden"));
    addEntry(fileMenu, Menu::Speichern, QStringLiteral("Motordaten Speichern"));
    addEntry(fileMenu, Menu::SKladen, QStringLiteral("Startkonfiguration laden"));
    addEntry(fileMenu, Menu::SKspeichern, QStringLiteral("Startkonfiguration speichern"));
    addEntry(fileMenu, Menu::Befehlssatzladen, QStringLiteral("CC_Befehlssatz laden"));
    addEntry(fileMenu, Menu::Befehlssatzspeichern, QStringLiteral("CC_Befehlssatz speichern"));
    addEntry(fileMenu, Menu::sekbefehlssatzladen, QStringLiteral("CCT_Befehlssatz laden"));
    addEntry(fileMenu, Menu::sekbefehlsatzspeichern, QStringLiteral("CCT_Befehlssatz speichern"));

    addEntry(nullptr, Menu::Kontroll, QStringLiteral("Controlcenter"));
    addEntry(nullptr, Menu::MGED, QStringLiteral("Mot.-Gear.-Enc.data"));
    addEntry(nullptr, Menu::Download, QStringLiteral("Download in Achse"));

    QMenu* axes = addMenu(Menu::Achsenerkennung, QStringLiteral("Achsenerkennung"));
    addEntry(axes, Menu::AchsenSuche, QStringLiteral("Achsensuche"));
    // Both axis entries are checkable; manual is checked at start, so a new control center gets
    // the fixed addresses of Achse_eintragen. The automatic entry starts disabled.
    QAction* automatic = addEntry(axes, Menu::AchsenAus(1), QStringLiteral("Achsen_automatisch"));
    automatic->setCheckable(true);
    automatic->setEnabled(false);
    QAction* manuell = addEntry(axes, Menu::AchsenAus(2), QStringLiteral("Achsen_manuell "));
    manuell->setCheckable(true);
    manuell->setChecked(true);

    addEntry(nullptr, Menu::COMOptions, QStringLiteral("COM-Options"));

    m_activeWindowsMenu = addMenu(Menu::aktivfenster, QStringLiteral("Aktive Fenster"));
    connect(m_activeWindowsMenu, &QMenu::aboutToShow, this, &frm_main::fillActiveWindowsMenu);

    addEntry(nullptr, Menu::TasterC, QStringLiteral("Tastercenter"));

    QMenu* service = addMenu(Menu::Service, QStringLiteral("Service"));
    addEntry(service, Menu::Kommunikation, QStringLiteral("Kommunikation"));
    addEntry(service, Menu::rrBefehl, QStringLiteral("[1ra]"));
    addEntry(service, Menu::MSim, QStringLiteral("Mikroskop_Simulator"));
    addEntry(service, Menu::Download2, QStringLiteral("Download"));
    addEntry(service, Menu::IR, QStringLiteral("Init-Regler"))->setCheckable(true);
    addEntry(service, Menu::Joystick_Abgleich, QStringLiteral("Joystick_Abgleich"));
    addEntry(service, Menu::Tablett, QStringLiteral("Tablett"));
    addEntry(service, Menu::MultiT, QStringLiteral("Multiterm"));
    addEntry(service, Menu::Ablauf, QStringLiteral("Ablauf"));
    addEntry(service, Menu::AKabgleich, QStringLiteral("AK-Abgleich"));

    addEntry(nullptr, Menu::Ba, QStringLiteral("Bedienungsanleitung"));

    QMenu* languageMenu = addMenu(Menu::Spracheauswahl, QStringLiteral("Sprache"));
    const QStringList languages{QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("France")};
    for (int i = 0; i < languages.size(); ++i) {
        // The language entries are numbered from 2: Deutsch is Sprache(2), English 3 and France 4,
        // which is the range 2 to 4 that the handlers and mnuSprache_Click loop over.
        QAction* a = addEntry(languageMenu, Menu::Sprache(i + 2), languages.at(i));
        a->setCheckable(true);
        a->setChecked(i == 0);
    }

    // The CF check mark records whether the port is released, and mnuCF_Click reads it to choose
    // between releasing and taking back.
    addEntry(nullptr, Menu::CF, QStringLiteral("Schnittstellen - Freigabe "))->setCheckable(true);
    addEntry(nullptr, Menu::Optionen, QStringLiteral("Optionen"));

    connectEntry(Menu::Laden, [this] { mnuLaden_Click(); });
    connectEntry(Menu::Speichern, [this] { mnuSpeichern_Click(); });
    connectEntry(Menu::SKladen, [this] { mnu_SKladen_Click(); });
    connectEntry(Menu::SKspeichern, [this] { mnu_SKspeichern_Click(); });
    connectEntry(Menu::Kontroll, [this] { mnuKontroll_Click(); });
    connectEntry(Menu::MGED, [this] { mnuMGED_Click(); });
    connectEntry(Menu::Download, [this] { mnuDownload_Click(); });
    connectEntry(Menu::AchsenSuche, [this] { mnuAchsensuche_Click(); });
    connectEntry(Menu::AchsenAus(1), [this] { mnuAchsenAus_Click(1); });
    connectEntry(Menu::AchsenAus(2), [this] { mnuAchsenAus_Click(2); });
    connectEntry(Menu::COMOptions, [this] { mnuCOMOptions_Click(); });
    connectEntry(Menu::TasterC, [this] { mnuTasterC_Click(); });
    connectEntry(Menu::Kommunikation, [this] { mnuKommunikation_Click(); });
    connectEntry(Menu::rrBefehl, [this] { mnurrBefehl_Click(); });
    connectEntry(Menu::MSim, [this] { mnuMSim_Click(); });
    connectEntry(Menu::Download2, [this] { mnuDownload2_Click(); });
    connectEntry(Menu::IR, [this] { mnuIR_Click(); });
    connectEntry(Menu::Joystick_Abgleich, [this] { mnuJoystick_Abgleich_Click(); });
    connectEntry(Menu::Tablett, [this] { mnuTablett_Click(); });
    connectEntry(Menu::MultiT, [this] { mnuMultiT_Click(); });
    connectEntry(Menu::Ablauf, [this] { mnuAblauf_Click(); });
    connectEntry(Menu::AKabgleich, [this] { mnuAKabgleich_Click(); });
    connectEntry(Menu::Ba, [this] { mnuBa_Click(); });
    // i is captured by value, so each language entry passes its own index.
    for (int i = 2; i <= 4; ++i)
        connectEntry(Menu::Sprache(i), [this, i] { mnuSprache_Click(i); });
    connectEntry(Menu::CF, [this] { mnuCF_Click(); });
    connectEntry(Menu::Optionen, [this] { mnuOptionen_Click(); });
}

QAction* frm_main::menuEntry(const QString& name) const
{
    // An unknown name yields nullptr here and is turned into the exception below, so callers never
    // see a null entry.
    QAction* entry = m_entries.value(name, nullptr);
    // A name the menu bar does not have is a misspelt name in the code: it
    // fails where it is used (a handler's kit::guarded reports it) instead of
    // handing the caller nothing to act on.
    if (!entry)
        throw std::out_of_range("no menu entry " + name.toStdString());
    return entry;
}

void frm_main::fillActiveWindowsMenu()
{
    // The list is rebuilt each time the menu is about to show, so it matches the subwindows of
    // that moment. The QPointer lets a window closed after the menu was built be skipped instead
    // of activated.
    m_activeWindowsMenu->clear();
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    for (QMdiSubWindow* sub : windows) {
        QAction* a = m_activeWindowsMenu->addAction(sub->windowTitle());
        a->setCheckable(true);
        a->setChecked(sub == active);
        QPointer<QMdiSubWindow> target(sub);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target)
                m_mdi->setActiveSubWindow(target);
        });
    }
}

// --- Start-up and shut-down ---------------------------------------------------

void frm_main::MDIForm_Load()
{
    // ok becomes true only when the remembered serial port opens or USB is remembered; an error
    // thrown anywhere in startUp stops at kit::guarded and leaves it false, which leads to
    // openStartupFailure.
    BusTransport& bus = m_core.transport();
    AppSettings& settings = m_core.settings();
    bool ok = false;
    const auto startUp = [&] {
        // On a first start both values read "0". "0" parses as the number 0, so port 0 is set and
        // tried, and only a successful open counts.
        m_evaluateCom = settings.value(StartupSettings::Startup, StartupSettings::Backup_CommPort, QStringLiteral("0"));
        setAuswerten_baud(
            settings.value(StartupSettings::Startup, StartupSettings::Backup_Settings, QStringLiteral("0")));
        if (loadHiddenWindows)
            loadHiddenWindows();
        communicationWindow()->hide();
        m_options.setDigitIndex(5);
        // Switching the loop on is not starting it: updateTimer1 starts Timer1 only once no holder
        // remains and a control center or probe window exists.
        m_timer1On = true;
        updateTimer1();
        if (loadConfiguration)
            loadConfiguration(QStringLiteral("auto"));
        komma_frage = dezimalkomma();
        if (m_evaluateCom != Usb) {
            bool isNumber = false;
            const int port = m_evaluateCom.trimmed().toInt(&isNumber);
            if (isNumber) {
                ISerialPort& serial = m_core.serial();
                serial.setCommPort(port);
                serial.setSettings(
                    settings.value(StartupSettings::Startup, StartupSettings::Backup_Settings, QStringLiteral("0")));
                if (serial.open()) {
                    bus.Schnittstelle = Com;
                    ok = true;
                }
            }
        } else {
            bus.Schnittstelle = Usb;
            // In USB mode the menus are locked except COM-Options, through which the operator
            // picks the bridge; the bridge itself is not opened here, yet the start counts as
            // done.
            Disable_all(0);
            menuEntry(Menu::COMOptions)->setEnabled(true);
            ok = true;
        }
    };
    kit::guarded("start-up", startUp);
    if (!ok)
        openStartupFailure();
}

void frm_main::openStartupFailure()
{
    // No transport is active until the port dialog sets one.
    m_core.transport().Schnittstelle.clear();
    m_core.ui().message(PortMessage);
    komma_frage = dezimalkomma();
    // The configuration is still loaded after a failed start, under its own guard, so an error in
    // it cannot skip the menu lock below.
    if (loadConfiguration)
        kit::guarded("start configuration", [this] { loadConfiguration(QStringLiteral("auto")); });
    Disable_all(0);
    menuEntry(Menu::COMOptions)->setEnabled(true);
}

void frm_main::MDIForm_Unload()
{
    // m_unloaded makes the shut-down run once, whichever of closeEvent and any other caller comes
    // first.
    if (m_unloaded)
        return;
    m_unloaded = true;
    BusTransport& bus = m_core.transport();
    // Before anything else: a stop to every unit that may be moving, each
    // answer awaited, while the port is still open.
    kit::guarded("unload: stop what may move", [this, &bus] { bus.owedStops().stopAll(bus, unitsThatMayMove()); });
    m_owedTimer->stop();
    kit::guarded("unload: select unit 00", [&bus] { bus.einheit_waehlen(QStringLiteral("00")); });
    m_timer1On = false;
    Timer1->stop();
    m_core.clock().sleep(0.1);
    kit::guarded("unload: close the port", [this, &bus] {
        if (bus.usbMode())
            bus.USBStatus = m_core.usb().SI_Close(bus.USBHandle);
        else if (m_core.serial().isOpen())
            m_core.serial().close();
    });
    // The other windows close after the port; the port dialog's close event asks isUnloaded and
    // leaves the port closed instead of cancelling.
    unloadOtherWindows();
}

QStringList frm_main::unitsThatMayMove() const
{
    // The units are merged without duplicates in the order first seen: control centers, then
    // tracked windows, then commands started in a terminal. Example: a center reporting "01","02"
    // and a window reporting "02","03" give "01","02","03".
    QStringList units;
    const auto add = [&units](const QStringList& more) {
        for (const QString& unit : more)
            if (!units.contains(unit))
                units << unit;
    };
    for (qsizetype i = 0; i < CC.count(); ++i)
        add(CC.at(i)->unitsMayMove());
    // The windows that drive runs themselves are found among the widgets.
    for (QWidget* w : QApplication::allWidgets())
        if (const auto* window = dynamic_cast<const TrackedWindow*>(w))
            add(window->unitsMayMove());
    // A move typed in a terminal: the line saw it start and not end.
    add(m_core.transport().startedCommands().unitsInMotion());
    return units;
}

void frm_main::updateOwedTimer()
{
    // A period of zero or less means there is nothing to offer. After shut-down the timer also
    // stays off, so no stop goes to a closed port.
    const int period = m_core.transport().owedStops().offerPeriodMs();
    if (period <= 0 || m_unloaded) {
        m_owedTimer->stop();
        return;
    }
    // The interval is set only when it differs, so a running timer keeps its rhythm while the
    // period stays the same.
    if (m_owedTimer->interval() != period)
        m_owedTimer->setInterval(period);
    if (!m_owedTimer->isActive())
        m_owedTimer->start();
}

void frm_main::offerOwedStop()
{
    // One stop is offered per tick; the period is read again afterwards, since the offer can
    // change what is still owed.
    kit::guarded("offer an owed stop", [this] { m_core.transport().owedStops().offerNext(m_core.transport()); });
    updateOwedTimer();
}

void frm_main::unloadOtherWindows()
{
    // Subwindows first, then every other top-level window. Open menus are top-level widgets too
    // and are skipped; the QPointer covers a window that an earlier close in this loop has already
    // deleted.
    m_mdi->closeAllSubWindows();
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w == this || qobject_cast<QMenu*>(w))
            continue;
        QPointer<QWidget> guard(w);
        kit::guarded("unload: close a window", [&guard] {
            if (guard)
                guard->close();
        });
    }
}

void frm_main::closeEvent(QCloseEvent* event)
{
    // Closing the frame always runs the shut-down and is never refused.
    MDIForm_Unload();
    event->accept();
}

// --- Main loop ------------------------------------------------------------------

void frm_main::Timer1_Timer()
{
    // An error in the tick stops at kit::guarded, so the timer keeps firing and updateTimer1 still
    // runs.
    kit::guarded("Timer1_Timer", [this] { m_loop.Timer1_Timer(); });
    // The last window may have gone during the tick.
    updateTimer1();
}

// The returned hold gives the same holder name back through releaseMainLoop unless the frame is
// gone. Callers call keep() to leave the loop held beyond their scope; the COM-Options handler
// relies on a hold that is not kept being released when it goes out of scope.
MainLoopHold frm_main::holdMainLoop(const QString& holder)
{
    m_lock.hold(holder);
    updateTimer1();
    std::weak_ptr<int> alive = m_alive;
    return MainLoopHold([this, alive, holder] {
        if (alive.lock())
            releaseMainLoop(holder);
    });
}

void frm_main::releaseMainLoop(const QString& holder)
{
    m_lock.release(holder);
    // Switching the loop on also starts it when the start-up failed before
    // it got that far; only the shut-down switches it off for good.
    if (!m_unloaded)
        m_timer1On = true;
    updateTimer1();
}

bool frm_main::isTimer1Running() const
{
    // Running means switched on and held by nobody; whether any window is registered does not
    // count here.
    return m_timer1On && !m_lock.held();
}

// Unlike isTimer1Running, this is true only while Timer1 really fires, which also needs a control
// center or probe window.
bool frm_main::isTimer1Waking() const
{
    return Timer1->isActive();
}

void frm_main::updateTimer1()
{
    // Example: loop on and unheld, but no control center and no probe window: Timer1 stops; adding
    // the first control center calls this again and starts it.
    const bool run = isTimer1Running() && (!CC.isEmpty() || !CCT.isEmpty());
    if (run && !Timer1->isActive())
        Timer1->start();
    else if (!run && Timer1->isActive())
        Timer1->stop();
}

// --- Registry ---------------------------------------------------------------------

void frm_main::placeInMdi(TrackedWindow& window, int leftTwips, int topTwips, std::function<void()> onDestroyed)
{
    // A window without a form gets no subwindow, and its onDestroyed is never connected.
    QWidget* form = window.form();
    if (!form)
        return;
    QMdiSubWindow* sub = m_mdi->addSubWindow(form);
    // Closing the subwindow deletes it with its form, whose destroyed signal runs onDestroyed and
    // takes the window out of the registry.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->move(twipsToPixels(leftTwips), twipsToPixels(topTwips));
    std::weak_ptr<int> alive = m_alive;
    connect(form, &QObject::destroyed, this, [alive, onDestroyed = std::move(onDestroyed)] {
        if (alive.lock())
            onDestroyed();
    });
}

// Shared windows are not placed in the MDI area; only their end is tracked, so the accessor's
// pointer is cleared and its next call builds a new window through the factory.
void frm_main::trackShared(TrackedWindow* window, std::function<void()> onDestroyed)
{
    QWidget* form = window ? window->form() : nullptr;
    if (!form)
        return;
    std::weak_ptr<int> alive = m_alive;
    connect(form, &QObject::destroyed, this, [alive, onDestroyed = std::move(onDestroyed)] {
        if (alive.lock())
            onDestroyed();
    });
}

QMdiSubWindow* frm_main::subWindowOf(const TrackedWindow* window) const
{
    QWidget* form = window ? window->form() : nullptr;
    // The form's parent is a QMdiSubWindow only when placeInMdi put it in the area; otherwise this
    // gives nullptr.
    return form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
}

IRecorder* frm_main::recorder()
{
    // The window is built on first use; without a factory, or if the factory gives nothing, this
    // returns nullptr.
    if (!frm_eW && m_recorderFactory) {
        frm_eW = m_recorderFactory();
        trackShared(frm_eW, [this] { frm_eW = nullptr; });
    }
    return frm_eW;
}

IStageSimulator* frm_main::stageSimulator()
{
    if (!frm_MSim && m_simulatorFactory) {
        frm_MSim = m_simulatorFactory();
        trackShared(frm_MSim, [this] { frm_MSim = nullptr; });
    }
    return frm_MSim;
}

IControlLoopWindow* frm_main::controlLoopWindow()
{
    if (!frm_controlparameter && m_controlLoopFactory) {
        frm_controlparameter = m_controlLoopFactory();
        trackShared(frm_controlparameter, [this] { frm_controlparameter = nullptr; });
    }
    return frm_controlparameter;
}

void frm_main::mnuKontroll_Click()
{
    if (!m_ccFactory)
        return;
    // The counter advances before the factory's null check, so a failed creation uses up its
    // number. The cascade value sets left and top alike: a value of 2 places the window at 600
    // twips on both.
    const double cascade = m_kaskade.next();
    const int n = ++m_fensterzaehler;
    IControlCenter* w = m_ccFactory();
    if (!w)
        return;
    CC.add(n, w);
    w->Tag = n;
    // Adding the first control center can start the main loop.
    updateTimer1();
    const int position = int(cascade * 300);
    placeInMdi(*w, position, position, [this, n] {
        removeControlCenter(n);
        updateTimer1();
    });

    // The new center is taken as the last by position in CC, and its address list is filled from
    // that position.
    const int j = int(CC.count()) - 1;
    // With manual checked it gets the fixed address list; otherwise the entries of Achsenliste.
    if (menuEntry(Menu::AchsenAus(2))->isChecked())
        Achse_eintragen(j);
    else
        Adresse_eintragen(j);

    bool minimised = false;
    // In automatic mode the center gets the chosen axis index, initialises, and is shown
    // minimised.
    if (flagautomatik == 1) {
        w->setAddressesIndex(int(Achsindex));
        w->Initialisierung();
        minimised = true;
    }
    // The center is looked up again by its number; a placed one is shown through its subwindow,
    // any other through its own Show.
    if (QMdiSubWindow* sub = subWindowOf(CC.item(n))) {
        if (minimised)
            sub->showMinimized();
        else
            sub->show();
    } else if (IControlCenter* again = CC.item(n)) {
        again->Show();
    }
}

void frm_main::mnuTasterC_Click()
{
    if (!m_cctFactory)
        return;
    const int n = ++m_tasterzaehler;
    IProbeWindow* w = m_cctFactory();
    if (!w)
        return;
    CCT.add(n, w);
    w->Tag = n;
    updateTimer1();
    const int position = probePositionTwips(n);
    placeInMdi(*w, position, position, [this, n] {
        removeProbeWindow(n);
        updateTimer1();
    });
    w->Show();
}

bool frm_main::arrayAchsenAe(const QString& text, int index)
{
    // Only indices 0 to AxisCount-1 are written; any other leaves the list as it is and returns
    // false.
    if (index < 0 || index >= AxisCount)
        return false;
    Achsenliste[index] = text;
    return true;
}

void frm_main::Achse_eintragen(int j)
{
    if (j < 0 || j >= CC.count())
        return;
    IControlCenter* w = CC.at(j);
    w->appendAddress(QStringLiteral("00-AA"));
    for (int i = 1; i < AxisCount; ++i)
        w->appendAddress(hex2(i));
}

void frm_main::Adresse_eintragen(int j)
{
    if (j < 0 || j >= CC.count())
        return;
    IControlCenter* w = CC.at(j);
    for (const QString& entry : std::as_const(Achsenliste))
        w->appendAddress(entry);
}

// mode 0 locks every control center and the listed entries but leaves COM-Options usable; mode 4
// spares the control centers; any other mode also locks COM-Options. Example: Disable_all(4)
// disables COM-Options and the entries, not the centers.
void frm_main::Disable_all(int mode)
{
    if (mode != 4)
        for (int n : CC.numbers())
            if (IControlCenter* w = CC.item(n))
                w->setWindowEnabled(false);
    if (mode != 0)
        menuEntry(Menu::COMOptions)->setEnabled(false);
    for (const QString& name : LockedEntries)
        menuEntry(name)->setEnabled(false);
    // The recorder and the control loop window are locked only while their an_aus is 1.
    if (frm_eW && frm_eW->an_aus == 1)
        frm_eW->setWindowEnabled(false);
    if (frm_controlparameter && frm_controlparameter->an_aus == 1)
        frm_controlparameter->setWindowEnabled(false);
}

void frm_main::Enable_all()
{
    for (int n : CC.numbers())
        if (IControlCenter* w = CC.item(n))
            w->setWindowEnabled(true);
    // The direct-port entries come back only on the serial port; in USB mode they stay locked.
    setDirectPortEntriesEnabled(!m_core.transport().usbMode());
    for (const QString& name : UnlockedEntries)
        menuEntry(name)->setEnabled(true);
    // A control center's lock (mode 4) takes "COM-Options" too; whoever gives
    // the menus back gives it back with them.
    menuEntry(Menu::COMOptions)->setEnabled(true);
    if (frm_eW && frm_eW->an_aus == 1)
        frm_eW->setWindowEnabled(true);
    if (frm_controlparameter && frm_controlparameter->an_aus == 1)
        frm_controlparameter->setWindowEnabled(true);
}

// The menus come back only if nobody holds the loop.
void frm_main::enableWhenLoopRuns()
{
    if (isTimer1Running()) {
        Enable_all();
        return;
    }
    // Still held by an open tool window: the menus stay locked as it left
    // them, with its own entry usable to close it.
    for (auto it = m_tools.cbegin(); it != m_tools.cend(); ++it)
        if (it->Tag == QLatin1String("1"))
            if (QAction* entry = menuEntry(it.key()))
                entry->setEnabled(true);
}

void frm_main::portLost(const QString& reason)
{
    // The text carries the port number and the reason and goes to the log at once. The closed-port
    // notice is off until the loss box has been shown, so the two do not both appear for one loss.
    const QString text = PortLostMessage.arg(m_core.serial().commPort()).arg(reason);
    m_core.log().insertLine(text);
    m_portClosedNoticeDue = false;
    // The loss is seen inside an exchange; the box waits until it is over.
    // What the action under way still tries is covered by this box.
    QTimer::singleShot(0, this, [this, text] {
        m_core.ui().message(text);
        m_portClosedNoticeDue = true;
    });
}

void frm_main::noteClosedPortUsed()
{
    // The loop's own polling is no action; a command a window posted is.
    if (!m_portClosedNoticeDue || (m_loop.inTick() && !m_loop.servingPost()) || m_core.transport().usbMode())
        return;
    m_portClosedNoticeDue = false;
    const QString text = PortClosedMessage.arg(m_core.serial().commPort());
    // Shown once the action is over, not between its exchanges.
    QTimer::singleShot(0, this, [this, text] { m_core.ui().message(text); });
}

void frm_main::setDirectPortEntriesEnabled(bool on)
{
    for (const QString& name : Menu::DirectPort)
        menuEntry(name)->setEnabled(on);
}

void frm_main::setAuswerten_baud(const QString& baud)
{
    // The rate text is kept both here and in the transport's baudText.
    m_evaluateBaud = baud;
    m_core.transport().baudText = baud;
}

// --- Tool windows -----------------------------------------------------------------

void frm_main::setToolWindow(const QString& menuName, QWidget* window, ToolWindowHooks hooks)
{
    // Registering a slot again replaces the old one, Tag included; an empty Tag counts as closed,
    // so the first toggle opens.
    ToolSlot slot;
    slot.window = window;
    slot.hooks = std::move(hooks);
    m_tools.insert(menuName, slot);
}

QString frm_main::toolWindowTag(const QString& menuName) const
{
    return m_tools.value(menuName).Tag;
}

void frm_main::toolWindowToggle(const QString& menuName)
{
    if (!m_tools.contains(menuName) || !m_tools.value(menuName).window)
        return;
    // A copy is used for the window and hooks; Tag changes are written through m_tools so they
    // persist.
    const ToolSlot slot = m_tools.value(menuName);
    // Tag "1" marks a tool window open and holding the loop. Opening shows it, runs firstClick,
    // locks the menus, re-enables its own entry so a second click can close it, and keeps a hold
    // under the entry's name.
    if (slot.Tag != QLatin1String("1")) {
        if (slot.window->isWindow())
            kit::showInFront(slot.window, this);
        else
            slot.window->show();
        slot.window->raise();
        if (slot.hooks.firstClick)
            slot.hooks.firstClick();
        // The parameter window lays itself out before the menus lock.
        if (menuName == Menu::MGED)
            QCoreApplication::processEvents();
        Disable_all(0);
        menuEntry(menuName)->setEnabled(true);
        // The hold stays until toolWindowExit releases it by the same name.
        holdMainLoop(menuName).keep();
        m_tools[menuName].Tag = QStringLiteral("1");
    } else {
        toolWindowExit(menuName);
    }
}

void frm_main::toolWindowExit(const QString& menuName)
{
    if (!m_tools.contains(menuName))
        return;
    const ToolSlot slot = m_tools.value(menuName);
    if (slot.hooks.secondClick)
        slot.hooks.secondClick();
    if (slot.window)
        slot.window->hide();
    // The control centers initialise on the next tick, as after the port dialog.
    com_motflag = 1;
    releaseMainLoop(menuName);
    // The menus come back only if no other holder remains; Tag is still "1" during this call, so a
    // remaining hold re-enables this tool's entry too.
    enableWhenLoopRuns();
    m_tools[menuName].Tag = QStringLiteral("0");
}

void frm_main::setWindowOpener(const QString& menuName, std::function<void()> open)
{
    m_openers.insert(menuName, std::move(open));
}

bool frm_main::runOpener(const QString& menuName)
{
    // An unknown name gives an empty function, so nothing runs and the caller learns false.
    const auto open = m_openers.value(menuName);
    if (!open)
        return false;
    open();
    return true;
}

bool frm_main::openHeld(const QString& menuName, MainLoopHold& hold)
{
    // The opener runs under its own guard; only a successful open keeps the hold, and on failure
    // the caller decides what to release.
    if (!kit::guarded(qPrintable(QStringLiteral("open ") + menuName), [this, &menuName] { runOpener(menuName); }))
        return false;
    hold.keep();
    return true;
}

// --- Menu handlers ------------------------------------------------------------------

void frm_main::mnuLaden_Click()
{
    // "manuell" loads the motor data; "auto" loads the start configuration, the same set the
    // start-up reads.
    if (loadConfiguration)
        loadConfiguration(QStringLiteral("manuell"));
    if (reloadCommandLists)
        reloadCommandLists();
}

void frm_main::mnuSpeichern_Click()
{
    if (saveConfiguration)
        saveConfiguration(QStringLiteral("manuell"));
}

void frm_main::mnu_SKladen_Click()
{
    if (loadConfiguration)
        loadConfiguration(QStringLiteral("auto"));
    if (reloadCommandLists)
        reloadCommandLists();
}

void frm_main::mnu_SKspeichern_Click()
{
    if (saveConfiguration)
        saveConfiguration(QStringLiteral("auto"));
}

void frm_main::mnuMGED_Click()
{
    toolWindowToggle(Menu::MGED);
}

void frm_main::mnuDownload_Click()
{
    toolWindowToggle(Menu::Download);
}

void frm_main::mnuDownload2_Click()
{
    // Download2 is moved to the top left of the area before the toggle: a subwindow to the area's
    // origin, a top-level window to the area's origin on the screen, any other widget to its
    // parent's origin.
    const ToolSlot slot = m_tools.value(Menu::Download2);
    if (!slot.window)
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(slot.window->parentWidget()))
        sub->move(0, 0);
    else if (slot.window->isWindow())
        slot.window->move(m_mdi->mapToGlobal(QPoint(0, 0)));
    else
        slot.window->move(0, 0);
    toolWindowToggle(Menu::Download2);
}

void frm_main::mnuOptionen_Click()
{
    toolWindowToggle(Menu::Optionen);
    // The entry stays usable whichever way the toggle went, even while another window keeps the
    // loop held.
    menuEntry(Menu::Optionen)->setEnabled(true);
}

// The first click opens the port dialog and sets its Tag to "1"; a second click while it is open
// acts as its OK.
void frm_main::mnuCOMOptions_Click()
{
    // A click that comes before the open dialog is on the screen was made
    // while it was being built (it waited behind the build): it is no OK.
    if (m_frmCom && m_frmCom->Tag == QLatin1String("1") && !m_frmCom->isOnScreen())
        return;
    ISerialPort& serial = m_core.serial();
    // The port is closed on every click: the dialog's search opens each port itself, and the OK
    // path reopens it below.
    if (serial.isOpen())
        serial.close();
    const QString comOptions = Menu::COMOptions;
    if (!m_frmCom || m_frmCom->Tag != QLatin1String("1")) {
        // Mode 0 leaves COM-Options usable, since a click on it is the dialog's OK.
        Disable_all(0);
        // The dialog keeps the loop held until its OK or close box; a dialog
        // that fails to open releases it at once.
        MainLoopHold hold = holdMainLoop(comOptions);
        // One that OK or its close box ended is on its way out: every first
        // click shows a new dialog, which loads afresh.
        if (m_frmCom) {
            m_frmCom->deleteLater();
            m_frmCom = nullptr;
        }
        const bool opened = kit::guarded("COM-Options", [this, &comOptions] {
            menuEntry(comOptions)->setEnabled(true);
            m_frmCom = new frm_com(portDialogEnv(), this);
            kit::showInFront(m_frmCom, this);
            m_frmCom->Tag = QStringLiteral("1");
        });
        if (opened) {
            hold.keep();
        } else {
            m_core.ui().message(PortNotOpenMessage);
            Enable_all();
        }
    } else {
        // cmd_ok_Click marks the dialog ended before it closes, so its close event does not
        // cancel.
        m_frmCom->Tag = QStringLiteral("0");
        kit::guarded("COM-Options OK", [this] { m_frmCom->cmd_ok_Click(); });
        releaseMainLoop(comOptions);
        enableWhenLoopRuns();
        // In serial mode the port is opened again if the dialog left it closed, so the owed stops
        // offered next can go out.
        if (!m_core.transport().usbMode() && !serial.isOpen())
            serial.open();
        BusTransport& bus = m_core.transport();
        kit::guarded("COM-Options: offer the owed stops", [&bus] { bus.owedStops().offerAll(bus); });
    }
}

void frm_main::mnuKommunikation_Click()
{
    // A second click only hides the window; opening it clears the log first and switches its
    // recording on.
    if (flagKommunikation) {
        if (m_communication)
            m_communication->hide();
        flagKommunikation = 0;
        return;
    }
    frm_communication* w = communicationWindow();
    m_core.log().clear();
    w->placeTopRight(this);
    w->show();
    w->raise();
    w->cb_an_aus->setChecked(true);
    flagKommunikation = 1;
}

void frm_main::mnurrBefehl_Click()
{
    frm_rr* w = registerWindow();
    w->show();
    w->raise();
}

void frm_main::mnuMSim_Click()
{
    // The simulator is opened only when at least one control center exists; otherwise a message
    // asks for one.
    if (CC.isEmpty()) {
        m_core.ui().message(SimulatorMessage);
        return;
    }
    if (IStageSimulator* s = stageSimulator()) {
        s->Show();
        s->setCombo1ListIndex(4);
    }
}

void frm_main::mnuIR_Click()
{
    QAction* ir = menuEntry(Menu::IR);
    // The check is flipped here; connectEntry put back the state the entry had before the click.
    ir->setChecked(!ir->isChecked());
    kit::guarded(qPrintable(Menu::IR), [this] {
        if (IControlCenter* c = currentControlCenter())
            c->SetFocus();
        runOpener(Menu::IR);
    });
}

void frm_main::mnuJoystick_Abgleich_Click()
{
    const QString name = Menu::Joystick_Abgleich;
    // Without an opener nothing happens and no hold is taken. On a failed open the hold is
    // released and the menus come back if the loop can run.
    if (!m_openers.contains(name))
        return;
    MainLoopHold hold = holdMainLoop(name);
    Disable_all(0);
    if (openHeld(name, hold))
        return;
    hold.release();
    enableWhenLoopRuns();
}

void frm_main::mnuTablett_Click()
{
    const QString name = Menu::Tablett;
    // The hold is taken only after the opener ran, and the menus are not locked.
    if (!runOpener(name))
        return;
    holdMainLoop(name).keep();
}

void frm_main::mnuMultiT_Click()
{
    const QString name = Menu::MultiT;
    if (!runOpener(name))
        return;
    holdMainLoop(name).keep();
    // Besides the hold, the whole frame is disabled, menus and area included.
    setEnabled(false);
}

void frm_main::mnuAblauf_Click()
{
    const QString name = Menu::Ablauf;
    if (!m_openers.contains(name))
        return;
    MainLoopHold hold = holdMainLoop(name);
    if (openHeld(name, hold))
        setEnabled(false);
}

void frm_main::mnuAKabgleich_Click()
{
    const QString name = Menu::AKabgleich;
    if (!m_openers.contains(name))
        return;
    MainLoopHold hold = holdMainLoop(name);
    if (openHeld(name, hold))
        setEnabled(false);
}

void frm_main::mnuBa_Click()
{
    // The manual window is built once and reused; if building or showing it fails, a box with its
    // own title says so.
    if (flagAnleitung) {
        if (m_manual)
            m_manual->close();
        flagAnleitung = 0;
        return;
    }
    flagAnleitung = 1;
    const bool shown = kit::guarded("manual", [this] {
        if (!m_manual)
            m_manual = new frm_Bedienungsanleitung(this);
        m_manual->show();
        m_manual->raise();
    });
    if (!shown)
        m_core.ui().message(ManualMessage, ManualTitle);
}

void frm_main::mnuSprache_Click(int index)
{
    // Only the chosen language keeps its check mark.
    for (int i = 2; i <= 4; ++i)
        menuEntry(Menu::Sprache(i))->setChecked(i == index);
}

void frm_main::mnuCF_Click()
{
    const QString name = Menu::CF;
    QAction* cf = menuEntry(name);
    BusTransport& bus = m_core.transport();
    kit::guarded(qPrintable(Menu::CF), [&] {
        // On the serial port CF toggles: checking holds the loop, closes the port and locks the
        // menus; unchecking releases, reopens and gives the menus back if nobody else holds the
        // loop. In USB mode only the release half is here; the port dialog's giveBack ends it.
        if (!bus.usbMode()) {
            if (!cf->isChecked()) {
                // The hold comes first: its updateTimer1 stops Timer1 before the port closes, so
                // no tick polls a closed port.
                holdMainLoop(name).keep();
                m_core.serial().close();
                cf->setChecked(true);
                Disable_all(0);
            } else {
                releaseMainLoop(name);
                if (!m_core.serial().isOpen())
                    m_core.serial().open();
                cf->setChecked(false);
                enableWhenLoopRuns();
            }
        } else if (!cf->isChecked()) {
            holdMainLoop(name).keep();
            bus.USBStatus = m_core.usb().SI_Close(bus.USBHandle);
            cf->setChecked(true);
            Disable_all(0);
        }
    });
}

// --- Service windows -------------------------------------------------------------

frm_communication* frm_main::communicationWindow()
{
    // Built once on first use, as a child of the frame, and reused after that.
    if (!m_communication)
        m_communication = new frm_communication(m_core.log(), this);
    return m_communication;
}

frm_rr* frm_main::registerWindow()
{
    if (!m_rr)
        m_rr = new frm_rr(m_core.transport(), this);
    return m_rr;
}

frm_aufzeichnen* frm_main::recordingWindow()
{
    if (!m_aufzeichnen)
        m_aufzeichnen = new frm_aufzeichnen(this);
    return m_aufzeichnen;
}

frm_meldung* frm_main::errorDialog()
{
    if (!m_message)
        m_message = new frm_meldung(*this, this);
    return m_message;
}

frm_wait* frm_main::waitWindow()
{
    if (!m_wait)
        m_wait = new frm_wait(this);
    return m_wait;
}

frm_com* frm_main::portDialog() const
{
    return m_frmCom;
}

// Every hook is filled here, so none of the dialog's do-nothing defaults are used; the hooks
// capture the frame, whose child the dialog is.
PortDialogEnv frm_main::portDialogEnv()
{
    PortDialogEnv env;
    env.bus = &m_core.transport();
    env.settings = &m_core.settings();
    env.ui = &m_core.ui();
    env.auswerten_com = [this] { return auswerten_com(); };
    env.setAuswerten_com = [this](const QString& port) { setAuswerten_com(port); };
    env.auswerten_baud = [this] { return auswerten_baud(); };
    env.setAuswerten_baud = [this](const QString& baud) { setAuswerten_baud(baud); };
    env.releaseMainLoop = [this](const QString& holder) { releaseMainLoop(holder); };
    env.enableWhenLoopRuns = [this] { enableWhenLoopRuns(); };
    env.isTimer1Running = [this] { return isTimer1Running(); };
    env.setMenuEntryEnabled = [this](const QString& name, bool on) {
        if (QAction* entry = menuEntry(name))
            entry->setEnabled(on);
    };
    // Same flag toolWindowExit sets: the control centers initialise on the next tick.
    env.comMotflag = [this] { com_motflag = 1; };
    env.isUnloaded = [this] { return isUnloaded(); };
    return env;
}

frm_Bedienungsanleitung* frm_main::manualWindow() const
{
    return m_manual;
}
