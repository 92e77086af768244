/*
 * Keeps menu entries and the recorder in step with the option flags: each flag number maps to at
 * most one menu entry, whose visibility follows its flag at binding and on every change.
 */
#include "OptionMenus.h"
#include "Guarded.h"
#include "MenuNames.h"

#include "OptionFlags.h"

#include <QAction>

#include <memory>

QString optionMenuName(int flag)
{
    // Flags 0 and 6 name no menu entry and are skipped by the loop.
    switch (flag) {
    case 1: return Menu::MSim;
    case 2: return Menu::TasterC;
    case 3: return Menu::rrBefehl;
    case 4: return Menu::Joystick_Abgleich;
    case 5: return Menu::AKabgleich;
    case 7: return Menu::Tablett;
    default: return {};
    }
}

void bindOptionMenus(OptionFlags& flags, std::function<QAction*(const QString&)> menuEntry, OptionEffects effects)
{
    auto applyMenus = [&flags, menuEntry] {
        if (!menuEntry)
            return;
        for (int i = 0; i < OptionFlags::Count; ++i) {
            const QString name = optionMenuName(i);
            if (name.isEmpty())
                continue;
            if (QAction* entry = menuEntry(name))
                entry->setVisible(flags.on(i));
        }
    };
    applyMenus();

    // Flag 0 frees the recorder when it is switched on; any change that
    // leaves it unchecked or greyed closes the recorder.
    auto recorderFlag = std::make_shared<QString>(flags.text(OptionFlags::EWWindow));
    // The shared pointer keeps the last seen recorder text across signals, so only a real change
    // of that flag frees or closes the recorder.
    QObject::connect(&flags, &OptionFlags::changed, &flags, [&flags, applyMenus, recorderFlag, effects] {
        kit::guarded("option flags changed", [&] {
            applyMenus();
            const QString text = flags.text(OptionFlags::EWWindow);
            if (text == *recorderFlag)
                return;
            // The old text decides: " 1" trims to 1, so a flag already on is not freed twice.
            const bool wasOn = recorderFlag->trimmed().toInt() == 1;
            *recorderFlag = text;
            if (flags.on(OptionFlags::EWWindow)) {
                if (!wasOn && effects.releaseRecorder)
                    effects.releaseRecorder();
            } else if (effects.closeRecorder) {
                effects.closeRecorder();
            }
        });
    });
}
