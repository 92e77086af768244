/*
 * Builds the two initialisation list windows as Qt tool windows over an InitListCore that each
 * holds by reference, so the core must outlive the window. Widgets are bound to the core's
 * controls through kit::Form, and every change from outside ends in a render so the widgets follow
 * the core. Activation, whether reported by the window system or forced by SetFocus, runs the
 * core's Form_Activate under kit::guarded. Closing runs its Form_Unload and always lets the window
 * close.
 */
#include "frm_init.h"

#include "Format.h"
#include "Guarded.h"
#include "ui_frm_init.h"
#include "ui_frm_init2.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {
// The rows of a list, made in code: text_Befehl_k with its ">" button cmd_senden_k.
void commandLines(QWidget* container, kit::Form& form, InitListCore& core, bool enterSends)
{
    // There is one row per list entry, named by its index so that the form binds each line edit
    // and button to the core's k-th controls.
    auto* raster = new QGridLayout(container);
    raster->setContentsMargins(0, 0, 0, 0);
    raster->setSpacing(1);
    for (int k = 0; k < core.size(); ++k) {
        auto* text = new QLineEdit(container);
        text->setObjectName(QStringLiteral("text_Befehl_%1").arg(k));
        text->setMinimumWidth(130);
        auto* sendButton = new QPushButton(QStringLiteral(">"), container);
        sendButton->setObjectName(QStringLiteral("cmd_senden_%1").arg(k));
        sendButton->setMaximumWidth(28);
        raster->addWidget(text, k, 0);
        raster->addWidget(sendButton, k, 1);
        kit::EntryEvents ev;
        ev.change = [&core, k] { core.text_Befehl_Change(k); };
        // Only frm_init passes enterSends, so Enter in a frm_init2 line sends nothing.
        if (enterSends)
            ev.enter = [&core, k] { core.cmd_senden_Click(k); };
        form.entry(text->objectName(), core.text_Befehl[std::size_t(k)], ev);
        form.button(sendButton->objectName(), core.cmd_senden[std::size_t(k)],
                    [&core, k] { core.cmd_senden_Click(k); });
    }
}
}  // namespace

frm_init::frm_init(InitListCore& core, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_core(core), m_ui(std::make_unique<Ui::frm_init>()), m_form(this)
{
    m_ui->setupUi(this);
    commandLines(m_ui->commandPanel, m_form, m_core, true);
    // The slider takes the spare width of the controller part.
    m_ui->controllerLayout->setStretchFactor(m_ui->sli_wert, 1);
    m_form.caption(m_core.caption);
    m_form.button(QStringLiteral("cb_start"), m_core.cb_start, [this] { m_core.cb_start_Click(); });
    m_form.entry(QStringLiteral("tb_regler"), m_core.tb_regler);
    m_form.label(QStringLiteral("Label1"), m_core.Label1);
    m_form.label(QStringLiteral("Label2"), m_core.Label2);
    // The register follows the slider while it is dragged.
    const auto wert = [this] { m_core.sli_wert_Change(); };
    m_form.range(QStringLiteral("sli_wert"), m_core.sli_wert, wert, wert);
    // Typing is limited to hex digits; Enter hands focus to the slider, and the value is taken
    // when the box loses focus.
    m_form.entry(QStringLiteral("lb_wert"), m_core.lb_wert,
                 {.keys = kit::Keys::Hex,
                  .enter = [this] { m_ui->sli_wert->setFocus(); },
                  .lostFocus = [this] { m_core.lb_wert_LostFocus(); }});
    m_form.render();
}

frm_init::~frm_init() = default;

void frm_init::render()
{
    // 5190 twips wide with the slider part ("Init-Regler" checked), 2730 without.
    const bool hasController = m_core.widthPx > 2730;
    // Layout and size change only when visibility or width differ from the last render. m_width
    // starts at -1, so the first render always sizes the window, keeping its height.
    if (m_ui->controllerFrame->isVisibleTo(this) != hasController || m_width != m_core.widthPx) {
        m_ui->controllerFrame->setVisible(hasController);
        m_width = m_core.widthPx;
        resize(twipsToPixels(m_core.widthPx), height());
    }
    m_form.render();
}

void frm_init::Form_Activate()
{
    // The window's an_aus and CCIndex are handed to the core for the activation, and an_aus is
    // taken back afterwards because the core may change it.
    m_core.an_aus = an_aus;
    m_core.index = CCIndex;
    kit::guarded("frm_init Form_Activate", [this] { m_core.Form_Activate(); });
    an_aus = m_core.an_aus;
    render();
}

void frm_init::Show()
{
    // Sized before it is shown: a window manager may keep the size a window
    // was shown with over a resize that follows at once.
    if (!isVisible()) {
        // The width is taken and applied only while hidden; a visible window keeps its size.
        m_core.takeWidth();
        render();
    }
    IInitWindow::Show();
}

void frm_init::SetFocus()
{
    show();
    raise();
    activateWindow();
    // Form_Activate also runs from event when the window system reports the activation, so it may
    // run twice for one SetFocus.
    Form_Activate();
}

bool frm_init::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && isVisible())
        Form_Activate();
    return QWidget::event(e);
}

void frm_init::setCb_start(bool checked)
{
    // Unticking a ticked box stops the axis, as the operator's click would.
    if (m_core.cb_start.checked != checked) {
        m_core.cb_start.checked = checked;
        m_core.cb_start_Click();
    }
    m_form.render();
}

void frm_init::setLb_wert(const QString& text)
{
    m_core.setLb_wert(text);
    m_form.render();
}

void frm_init::setUnitOnline(bool online)
{
    m_core.setUnitOnline(online);
    m_form.render();
}

void frm_init::setSli_wert(int value)
{
    m_core.setSli_wert(value);
    m_form.render();
}

void frm_init::closeEvent(QCloseEvent* event)
{
    // The core unloads for the control center the window is bound to at close time.
    m_core.index = CCIndex;
    kit::guarded("frm_init Form_Unload", [this] { m_core.Form_Unload(); });
    // The close is always accepted.
    event->accept();
}

frm_init2::frm_init2(InitListCore& core, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_core(core), m_ui(std::make_unique<Ui::frm_init2>()), m_form(this)
{
    m_ui->setupUi(this);
    commandLines(m_ui->commandPanel, m_form, m_core, false);
    m_form.caption(m_core.caption);
    m_form.render();
}

frm_init2::~frm_init2() = default;

void frm_init2::cmd_Init(int n)
{
    // The window is enabled and shown before the list is bound to probe window n; SetFocus then
    // raises it and runs Form_Activate.
    setEnabled(true);
    show();
    m_core.bindControls(n);
    SetFocus();
}

void frm_init2::Form_Activate()
{
    // Unlike frm_init, no binding is passed to the core here; the binding comes from bindControls
    // in cmd_Init.
    kit::guarded("frm_init2 Form_Activate", [this] { m_core.Form_Activate(); });
    m_form.render();
}

void frm_init2::render()
{
    m_form.render();
}

void frm_init2::SetFocus()
{
    show();
    raise();
    activateWindow();
    Form_Activate();
}

bool frm_init2::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && isVisible())
        Form_Activate();
    return QWidget::event(e);
}

void frm_init2::closeEvent(QCloseEvent* event)
{
    kit::guarded("frm_init2 Form_Unload", [this] { m_core.Form_Unload(); });
    event->accept();
}
