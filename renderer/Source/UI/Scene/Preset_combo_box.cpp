/*
 * Replaces the stock popup with one whose result is handled here. It copies the box's menu, shows
 * it asynchronously and, for a valid new entry, selects it without notification before calling
 * onPick.
 */
#include "Preset_combo_box.h"

void Preset_combo_box::showPopup()
{
    // The menu as the box shows it, the shown item ticked.
    auto menu = *getRootMenu();
    const int selected = getSelectedId();
    // The search goes into submenus as well; items with id 0, such as separators and headings,
    // cannot be chosen and are left alone.
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        if (auto& item = items.getItem(); item.itemID != 0)
            item.isTicked = item.itemID == selected;
    // An empty list still opens, with one disabled line that cannot be picked.
    if (menu.getNumItems() == 0)
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);

    auto& lookAndFeel = getLookAndFeel();
    menu.setLookAndFeel (&lookAndFeel);
    auto options =
        menu.getNumItems() > 0 ? juce::PopupMenu::Options().withTargetComponent (this) : juce::PopupMenu::Options();
    // Child 0 is the box's text label; when found, the look and feel chooses the menu's options
    // for this box.
    if (auto* label = dynamic_cast<juce::Label*> (getChildComponent (0)))
        options = lookAndFeel.getOptionsForComboBoxPopupMenu (*this, *label);
    menu.showMenuAsync (options,
                        [safe = juce::Component::SafePointer<Preset_combo_box> (this)] (int result)
                        {
                            // The menu is asynchronous, so the box may have been deleted before
                            // the answer comes.
                            if (safe == nullptr)
                                return;
                            // Called even when nothing was chosen, so that the box stops regarding
                            // its menu as open.
                            safe->hidePopup();
                            // The shown entry is the preset in use, perhaps edited since: left alone.
                            if (result == 0 || result == safe->getSelectedId() || safe->indexOfItemId (result) < 0)
                                return;
                            // Selected before onPick runs, because the handler reads the chosen
                            // name from the box's text.
                            safe->setSelectedId (result, juce::dontSendNotification);
                            if (safe->onPick)
                                safe->onPick();
                        });
}
