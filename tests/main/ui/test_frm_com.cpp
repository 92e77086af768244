// The port dialog: which ports and devices it lists, the baud rules of the
// serial port and the bridge, the failures it reports while staying usable,
// and what OK stores for the next start.

#include "MainWindowDoubles.h"

#include "frm_com.h"
#include "frm_main.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Collects the text of every row, top to bottom, so comparing the result with a literal list
// checks the count and the order as well as the entries; an empty list gives an empty QStringList.
QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Each test gets a fresh SimProgram and a frm_main built on its core. prog is declared before
// main, so it is constructed first and destroyed last, and main's reference into prog.core stays
// valid for main's whole life.
class FrmComTest : public ::testing::Test
{
protected:
    // The dialog as the menu entry opens it: the main window has closed the
    // serial port and holds the loop.
    frm_com* open()
    {
        // Goes through the menu handler rather than building a frm_com directly, so the dialog
        // sees the port and loop as the menu entry leaves them; the result is whatever
        // portDialog() holds afterwards.
        main.mnuCOMOptions_Click();
        return main.portDialog();
    }
    void pick(QListWidget* list, const QString& text)
    {
        const auto match = list->findItems(text, Qt::MatchExactly);
        // An ASSERT inside a void helper returns only from the helper: the calling test goes on,
        // so a failed pick shows up as this message followed by the test's own checks failing.
        ASSERT_FALSE(match.isEmpty()) << text.toStdString();
        // Changing the current item is what runs the dialog's choice in these tests, the same path
        // a click takes; picking the item that is already current may change nothing.
        list->setCurrentItem(match.first());
    }
    // menuEntry throws std::out_of_range for an unknown name, so a misspelt entry fails the test
    // loudly instead of reading a null action.
    bool enabled(const char* name) { return main.menuEntry(QLatin1String(name))->isEnabled(); }

    SimProgram prog;
    frm_main main{*prog.core};
};

TEST_F(FrmComTest, ListsThePortsThatOpenAndTheAttachedBridges)
{
    // Only the simulated ports 3 and 5 open, so the search must list exactly these two.
    prog.port->present = {3, 5};
    prog.bridge->setDeviceCount(2);
    frm_com* dlg = open();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("COM_Options"));
    EXPECT_EQ(items(dlg->list_com), (QStringList{"3", "5"}));
    // The bridge list shows each device's serial number in upper case, in device order.
    EXPECT_EQ(items(dlg->list_usb),
              (QStringList{SimUsbBridge::serialNumber(0).toUpper(), SimUsbBridge::serialNumber(1).toUpper()}));
    // The rate list is the same six entries whatever port or bridge is attached.
    EXPECT_EQ(items(dlg->list_baud), (QStringList{"9600", "19200", "38400", "57600", "115200", "230400"}));
    EXPECT_FALSE(prog.port->isOpen()) << "the search leaves every port closed";
    // The search raises the transport's event lock while it probes; it must be back to 0 when the
    // dialog is shown, or the main loop would stay blocked.
    EXPECT_EQ(prog.transport().Ereignissperre, 0);
}

TEST_F(FrmComTest, FirstStartWithoutARememberedRateStillListsThePortsAndOpensOneOnceARateIsPicked)
{
    // A first start: no remembered port or rate, so the port holds the text "0".
    prog.port->present = {3, 5};
    // With nothing remembered, start-up leaves the port's settings text as "0" rather than a rate.
    main.MDIForm_Load();
    ASSERT_EQ(prog.port->settings(), QStringLiteral("0"));
    // Start-up's own port message is cleared so that later checks see only what the dialog
    // reports.
    prog.dialogs->clear();

    frm_com* dlg = open();
    EXPECT_EQ(items(dlg->list_com), (QStringList{"3", "5"}));
    EXPECT_EQ(prog.port->settings(), QStringLiteral("0")) << "the search puts the text back";

    // Choosing a port with no rate picked is refused and leaves the port closed; the message it
    // gives is cleared next.
    pick(dlg->list_com, QStringLiteral("5"));  // no rate picked yet: refused
    EXPECT_FALSE(prog.port->isOpen());
    prog.dialogs->clear();
    // Once a rate is picked, the port chosen before (5) is opened with it, without a further click
    // on the port list.
    pick(dlg->list_baud, QStringLiteral("19200"));
    EXPECT_TRUE(prog.dialogs->messages.isEmpty());
    EXPECT_TRUE(prog.port->isOpen());
    EXPECT_EQ(prog.port->commPort(), 5);
    EXPECT_EQ(prog.transport().Schnittstelle, QStringLiteral("COM"));
}

TEST_F(FrmComTest, ReopensTheRememberedPortWithItsBaud)
{
    prog.port->present = {3, 5};
    // Setting the remembered port and rate on the main window is enough for the dialog to
    // preselect both and reopen port 5 at 38400.
    main.setAuswerten_com(QStringLiteral("5"));
    main.setAuswerten_baud(QStringLiteral("38400"));
    frm_com* dlg = open();
    EXPECT_EQ(dlg->list_baud->currentItem()->text(), QStringLiteral("38400"));
    EXPECT_EQ(dlg->list_com->currentItem()->text(), QStringLiteral("5"));
    EXPECT_TRUE(prog.port->isOpen());
    EXPECT_EQ(prog.port->commPort(), 5);
    EXPECT_EQ(prog.port->settings(), QStringLiteral("38400"));
    EXPECT_EQ(prog.transport().Schnittstelle, QStringLiteral("COM"));
    EXPECT_TRUE(prog.dialogs->messages.isEmpty());
}

TEST_F(FrmComTest, WithoutABridgeTheUsbModeSelectsAndOpensNothing)
{
    // With zero devices and USB as the remembered mode, the dialog must neither open a device
    // (handle stays 0) nor report a failure.
    prog.bridge->setDeviceCount(0);
    main.setAuswerten_com(QStringLiteral("USB"));
    frm_com* dlg = open();
    EXPECT_EQ(dlg->list_usb->count(), 0);
    EXPECT_EQ(prog.transport().USBHandle, 0u);
    EXPECT_TRUE(prog.dialogs->messages.isEmpty());
}

TEST_F(FrmComTest, SerialPortRefusesTheFastestRateButStillReopens)
{
    // Port 1 opens here although present is not set.
    main.setAuswerten_com(QStringLiteral("1"));
    main.setAuswerten_baud(QStringLiteral("9600"));
    frm_com* dlg = open();
    ASSERT_TRUE(prog.port->isOpen());
    // 230400 is refused for the serial port: one BaudMessage, the port is reopened at 9600, and
    // the main window keeps 9600 as its rate.
    pick(dlg->list_baud, QStringLiteral("230400"));
    EXPECT_EQ(prog.dialogs->texts(), QStringList{frm_com::BaudMessage});
    EXPECT_TRUE(prog.port->isOpen()) << "reopened with its previous settings";
    EXPECT_EQ(prog.port->settings(), QStringLiteral("9600"));
    EXPECT_EQ(main.auswerten_baud(), QStringLiteral("9600"));

    prog.dialogs->clear();
    // A rate the serial port takes is applied at once to both the port and the transport's baud
    // text.
    pick(dlg->list_baud, QStringLiteral("57600"));
    EXPECT_TRUE(prog.dialogs->messages.isEmpty());
    EXPECT_EQ(prog.port->settings(), QStringLiteral("57600"));
    EXPECT_EQ(prog.transport().baudText, QStringLiteral("57600"));
}

TEST_F(FrmComTest, BridgeTakesEveryRateAndSelectingItClosesTheSerialPort)
{
    main.setAuswerten_com(QStringLiteral("1"));
    main.setAuswerten_baud(QStringLiteral("9600"));
    frm_com* dlg = open();
    ASSERT_TRUE(prog.port->isOpen());
    // Selecting the first bridge closes the serial port, clears the COM selection (row -1),
    // switches the transport to USB and opens the device, so the handle is no longer 0.
    dlg->list_usb->setCurrentRow(0);
    EXPECT_FALSE(prog.port->isOpen());
    EXPECT_EQ(dlg->list_com->currentRow(), -1);
    EXPECT_EQ(prog.transport().Schnittstelle, QStringLiteral("USB"));
    EXPECT_NE(prog.transport().USBHandle, 0u);
    // The handle is kept so that the end of the test can show that picking a serial port neither
    // closes nor replaces the bridge device.
    const UsbHandle device = prog.transport().USBHandle;

    // Unlike the serial port, the bridge accepts 230400 without a message and it becomes the main
    // window's rate.
    pick(dlg->list_baud, QStringLiteral("230400"));
    EXPECT_TRUE(prog.dialogs->messages.isEmpty());
    EXPECT_EQ(main.auswerten_baud(), QStringLiteral("230400"));
    EXPECT_EQ(main.auswerten_com(), QStringLiteral("USB"));
    EXPECT_EQ(prog.transport().USBStatus, si::SUCCESS);

    // Picking a serial port leaves the bridge open.
    pick(dlg->list_baud, QStringLiteral("9600"));
    pick(dlg->list_com, QStringLiteral("2"));
    EXPECT_TRUE(prog.port->isOpen());
    EXPECT_EQ(prog.transport().USBHandle, device);
    // The bridge still accepts a rate on the old handle, which shows the device stayed open while
    // the serial port 2 was opened.
    EXPECT_EQ(prog.bridge->SI_SetBaudRate(device, 9600), si::SUCCESS);
}

TEST_F(FrmComTest, BridgeFailureIsReportedAndTheModeStaysUsb)
{
    // Every rate change on the bridge now fails, so selecting it gives exactly one DeviceMessage;
    // the transport still reads USB afterwards.
    prog.bridge->setBaudRateFailure(si::INVALID_BAUD_RATE);
    main.setAuswerten_baud(QStringLiteral("9600"));
    frm_com* dlg = open();
    dlg->list_usb->setCurrentRow(0);
    EXPECT_EQ(prog.dialogs->texts(), QStringList{frm_com::DeviceMessage});
    EXPECT_EQ(prog.transport().Schnittstelle, QStringLiteral("USB"));
}

TEST_F(FrmComTest, BaudClickWithoutAPortIsReportedAndTheDialogStaysUsable)
{
    // With no port remembered or picked, a rate click reports PortMessage, and the event lock is
    // released (0) even on this failure.
    frm_com* dlg = open();
    pick(dlg->list_baud, QStringLiteral("19200"));
    EXPECT_EQ(prog.dialogs->texts(), QStringList{frm_main::PortMessage});
    EXPECT_EQ(prog.transport().Ereignissperre, 0);
    EXPECT_FALSE(prog.port->isOpen());

    prog.dialogs->clear();
    // The 19200 picked before the failure is not lost: choosing port 4 afterwards opens it at that
    // rate, with no message.
    pick(dlg->list_com, QStringLiteral("4"));
    EXPECT_TRUE(prog.dialogs->messages.isEmpty());
    EXPECT_TRUE(prog.port->isOpen());
    EXPECT_EQ(prog.port->settings(), QStringLiteral("19200"));
}

TEST_F(FrmComTest, BusyPortIsReportedAndTheDialogStaysUsable)
{
    main.setAuswerten_baud(QStringLiteral("9600"));
    frm_com* dlg = open();
    // The failure is set only after open(), so it hits this pick and not the reopen the dialog
    // makes while it is built.
    prog.port->sim().setOpenFailure(QStringLiteral("Device or resource busy"));
    pick(dlg->list_com, QStringLiteral("2"));
    // The message says why, in the system's words.
    EXPECT_EQ(prog.dialogs->texts(),
              QStringList{frm_main::PortMessage + QStringLiteral("\n\nDevice or resource busy")});
    EXPECT_EQ(prog.transport().Ereignissperre, 0);
    // A port that failed to open must not switch the transport to COM.
    EXPECT_NE(prog.transport().Schnittstelle, QStringLiteral("COM"));

    // An empty text clears the simulated failure.
    prog.port->sim().setOpenFailure(QString());
    QTest::keyClick(dlg->list_com, Qt::Key_Return);  // Enter chooses it again
    // Yields 0 while closed, so one comparison checks both that Enter opened the port and that it
    // is port 2.
    EXPECT_EQ(prog.port->isOpen() ? prog.port->commPort() : 0, 2);
    pick(dlg->list_com, QStringLiteral("3"));
    EXPECT_TRUE(prog.port->isOpen());
    EXPECT_EQ(prog.transport().Schnittstelle, QStringLiteral("COM"));
}

TEST_F(FrmComTest, OkInSerialModeStoresPortAndRateAndEnablesTheDirectPortEntries)
{
    frm_com* dlg = open();
    // The rate comes first, so its pick reports the missing port (as in the test above); that
    // message is cleared before the port is chosen.
    pick(dlg->list_baud, QStringLiteral("115200"));
    prog.dialogs->clear();
    pick(dlg->list_com, QStringLiteral("7"));
    dlg->cmd_ok->click();
    // Running the posted deferred deletions first lets the null check see the dialog gone even if
    // OK removes it through deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.portDialog(), nullptr);
    EXPECT_EQ(prog.remembered(QStringLiteral("Backup_CommPort")), QStringLiteral("7"));
    EXPECT_EQ(prog.remembered(QStringLiteral("Backup_Settings")), QStringLiteral("115200"));
    // In serial mode OK enables these five entries, the direct-port ones included, and the main
    // loop runs again.
    for (const char* name : {"mnuAblauf", "mnuMultiT", "mnuAKabgleich", "mnuCF", "mnuKontroll"})
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_TRUE(main.isTimer1Running());
    EXPECT_TRUE(prog.dialogs->messages.isEmpty());
}

TEST_F(FrmComTest, OkInUsbModeStoresUsbAndDisablesTheDirectPortEntries)
{
    frm_com* dlg = open();
    pick(dlg->list_baud, QStringLiteral("38400"));
    dlg->list_usb->setCurrentRow(0);
    // Calls the OK handler directly instead of clicking the button; the stored values must be the
    // same either way.
    dlg->cmd_ok_Click();
    EXPECT_EQ(prog.remembered(QStringLiteral("Backup_CommPort")), QStringLiteral("USB"));
    EXPECT_EQ(prog.remembered(QStringLiteral("Backup_Settings")), QStringLiteral("38400"));
    // In USB mode OK leaves these four entries disabled; Controlcenter is the only entry checked
    // that stays usable.
    for (const char* name : {"mnuAblauf", "mnuMultiT", "mnuAKabgleich", "mnuCF"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("mnuKontroll"));
}

// The close box cancels: the port in use before comes back, nothing is
// stored, the main window is usable; each click after a dialog ended, by its
// close box or its OK, shows a new one.
TEST_F(FrmComTest, CloseBoxCancelsAndEveryEndedDialogMakesTheNextClickAFirstOne)
{
    prog.port->present = {3, 5};
    // The choice is remembered both in the settings and on the main window, so that a cancel can
    // be checked against the stored values and against the port that was open before.
    prog.remember(QStringLiteral("5"), QStringLiteral("38400"));
    main.setAuswerten_com(QStringLiteral("5"));
    main.setAuswerten_baud(QStringLiteral("38400"));
    frm_com* dlg = open();
    // While the dialog is open the Controlcenter entry is disabled; the test ends by checking that
    // the cancel enables it again.
    ASSERT_TRUE(main.menuEntry(QStringLiteral("mnuKontroll")) && !enabled("mnuKontroll"));
    // These picks reopen the port as 3 at 9600, and the close box must undo both.
    pick(dlg->list_com, QStringLiteral("3"));
    pick(dlg->list_baud, QStringLiteral("9600"));
    dlg->close();
    EXPECT_TRUE(prog.port->isOpen());
    EXPECT_EQ(prog.port->commPort(), 5);
    EXPECT_EQ(prog.port->settings(), QStringLiteral("38400"));
    EXPECT_EQ(main.auswerten_com(), QStringLiteral("5"));
    EXPECT_EQ(prog.remembered(QStringLiteral("Backup_Settings")), QStringLiteral("38400"));
    EXPECT_TRUE(main.isTimer1Running());
    EXPECT_TRUE(enabled("mnuKontroll"));

    // The first dialog is ended by its close box, the second by OK; each new click must give a
    // new, visible dialog, never the one that ended.
    for (bool byOk : {false, true}) {
        frm_com* next = open();
        ASSERT_TRUE(next && next != dlg && next->isVisible()) << byOk;
        dlg = next;
        if (byOk)
            dlg->cmd_ok->click();
        else
            dlg->close();
    }
    dlg = open();
    pick(dlg->list_baud, QStringLiteral("57600"));
    main.mnuCOMOptions_Click();  // made while the dialog was built: no OK
    EXPECT_TRUE(dlg->isVisible() && prog.port->isOpen());
    // The click just before counted as nothing because the dialog was not yet on screen; only once
    // it is does a further click act as OK.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->isOnScreen(); }));
    main.mnuCOMOptions_Click();  // the second click is the dialog's OK
    EXPECT_EQ(prog.remembered(QStringLiteral("Backup_Settings")), QStringLiteral("57600"));
    // After the OK the dialog may be gone or only hidden; the check accepts either.
    EXPECT_FALSE(main.portDialog() && main.portDialog()->isVisible());
}

// The dialog opens with the keys on the COM list. A list that gets the focus
// chooses nothing, in either mode: OK stores the transport in use.
TEST_F(FrmComTest, FocusChoosesNothingAndOkStoresTheTransportInUse)
{
    // The same checks run once in serial mode (port 5) and once in USB mode.
    for (const QString& before : {QStringLiteral("5"), QStringLiteral("USB")}) {
        main.setAuswerten_com(before);
        main.setAuswerten_baud(QStringLiteral("9600"));
        frm_com* dlg = open();
        // Waiting for the dialog to become the active window makes focusWidget() meaningful for
        // the checks that follow.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
        EXPECT_EQ(QApplication::focusWidget(), dlg->list_com);
        // Tab moves the focus to the USB list; the focus alone must not choose a bridge, so in
        // serial mode the port stays open.
        QTest::keyClick(dlg->list_com, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dlg->list_usb);
        EXPECT_EQ(prog.port->isOpen(), before != QLatin1String("USB")) << qPrintable(before);
        dlg->cmd_ok->click();
        // OK stores the transport that was in use before the dialog, "5" or "USB", since nothing
        // was chosen.
        EXPECT_EQ(prog.remembered(QStringLiteral("Backup_CommPort")), before);
    }

    // From the keyboard: Enter on the USB list the Tab reached chooses no
    // entry it does not show; a click on its first entry chooses that one;
    // Enter on OK presses it, and Escape cancels as the close box does.
    prog.remember(QStringLiteral("5"), QStringLiteral("9600"));
    main.setAuswerten_com(QStringLiteral("5"));
    frm_com* dlg = open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    QListWidget* usb = dlg->list_usb;
    QTest::keyClick(dlg->list_com, Qt::Key_Tab);
    // No USB entry is current, so Enter chooses nothing and the transport stays COM.
    QTest::keyClick(usb, Qt::Key_Return);
    EXPECT_EQ(prog.transport().Schnittstelle, QStringLiteral("COM"));
    // Mouse input goes to the list's viewport at the centre of the first row, where a real click
    // would land.
    QTest::mouseClick(usb->viewport(), Qt::LeftButton, {}, usb->visualItemRect(usb->item(0)).center());
    EXPECT_EQ(prog.transport().Schnittstelle, QStringLiteral("USB"));
    EXPECT_FALSE(prog.port->isOpen());
    QTest::keyClick(usb, Qt::Key_Tab);
    QTest::keyClick(dlg->list_baud, Qt::Key_Tab);
    // The focus must really be on OK before Enter is sent; otherwise the Return would reach
    // another widget.
    ASSERT_EQ(QApplication::focusWidget(), dlg->cmd_ok);
    QTest::keyClick(dlg->cmd_ok, Qt::Key_Return);
    EXPECT_EQ(prog.remembered(QStringLiteral("Backup_CommPort")), QStringLiteral("USB"));
    EXPECT_FALSE(main.portDialog() && main.portDialog()->isVisible());

    main.setAuswerten_com(QStringLiteral("5"));
    dlg = open();
    pick(dlg->list_com, QStringLiteral("3"));
    QTest::keyClick(dlg->list_com, Qt::Key_Escape);
    EXPECT_FALSE(main.portDialog() && main.portDialog()->isVisible());
    // Escape undoes the pick of port 3: port 5 is open again, and the stored port is still the USB
    // from the previous OK.
    EXPECT_EQ(prog.port->isOpen() ? prog.port->commPort() : 0, 5);
    EXPECT_EQ(prog.remembered(QStringLiteral("Backup_CommPort")), QStringLiteral("USB"));
    EXPECT_TRUE(main.isTimer1Running());
}

TEST_F(FrmComTest, OkWithoutARateKeepsTheRememberedOne)
{
    prog.remember(QStringLiteral("2"), QStringLiteral("57600"));
    main.setAuswerten_baud(QStringLiteral("not a rate"));
    frm_com* dlg = open();
    // A remembered rate that is not in the list leaves no rate row selected.
    ASSERT_EQ(dlg->list_baud->currentRow(), -1);
    pick(dlg->list_com, QStringLiteral("3"));  // refused rate: reported, port still opens
    dlg->cmd_ok_Click();
    EXPECT_EQ(prog.remembered(QStringLiteral("Backup_CommPort")), QStringLiteral("3"));
    // OK stores the newly chosen port but keeps the rate remembered before, since no rate was
    // selected.
    EXPECT_EQ(prog.remembered(QStringLiteral("Backup_Settings")), QStringLiteral("57600"));
}

}  // namespace
