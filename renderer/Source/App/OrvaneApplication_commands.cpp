// Program shell. Commands and menus of the running program.

#include "OrvaneApplication.h"

#include "UI/MainWindow.h"
#include "UI/ScalingWrapper.h"

// Lists the program's commands, describes them, puts them into the pop-up menus and carries them
// out. The menus hold only command IDs; commandManager gets text, shortcut and active state from
// getCommandInfo, and a chosen command ends in perform. web_address serves both ends for the Help
// commands: an empty result turns a command off, any other is what perform opens. The Tab menu is
// filled from the main component's own commands, reached through getNextCommandTarget.
juce::String OrvaneApplication::web_address (juce::CommandID id) const
{
    switch (id)
    {
    case onlineUserManual:
        return environment.user_manual_address;
    case onlineFAQ:
        return environment.faq_address;
    case reportProblem:
    case contactSupport:
        return environment.contact_address;
    default:
        return {};
    }
}

juce::ApplicationCommandTarget* OrvaneApplication::getNextCommandTarget()
{
    // Null is a normal result: before the window or its content exists, or when the main component
    // is no command target, the chain of targets ends here.
    if (mainWindow != nullptr)
        if (auto* content = mainWindow->getContent())
            return dynamic_cast<juce::ApplicationCommandTarget*> (&content->getMainComponent());
    return nullptr;
}

void OrvaneApplication::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // The base class's list is not called, so quit has to be named here; getCommandInfo still
    // leaves its description to the base class.
    for (auto id : {static_cast<juce::CommandID> (juce::StandardApplicationCommandIDs::quit),
                    static_cast<juce::CommandID> (oscLog),
                    static_cast<juce::CommandID> (onlineUserManual),
                    static_cast<juce::CommandID> (onlineFAQ),
                    static_cast<juce::CommandID> (reportProblem),
                    static_cast<juce::CommandID> (contactSupport)})
        commands.add (id);
}

void OrvaneApplication::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto set = [&info] (const char* name, const char* description, const char* category)
    { info.setInfo (juce::translate (name), juce::translate (description), category, 0); };
    switch (id)
    {
    case oscLog:
        set ("OSC Log", "toggle the OSC log window", "Window");
        info.addDefaultKeypress ('o', juce::ModifierKeys::commandModifier);
        info.setActive (oscLogWindow == nullptr);
        // Returns instead of breaking: web_address has no entry for oscLog, so the check after the
        // switch would turn the command off.
        return;
    case onlineUserManual:
        set ("Online User Manual", "Open the online user manual", "Help");
        info.addDefaultKeypress ('h', juce::ModifierKeys::commandModifier);
        break;
    case onlineFAQ:
        set ("Online FAQ", "Open the online FAQ", "Help");
        break;
    case reportProblem:
        set ("Report a Problem", "report a problem", "Help");
        break;
    case contactSupport:
        set ("Contact Support", "contact support", "Help");
        break;
    default:
        juce::JUCEApplication::getCommandInfo (id, info);
        return;
    }
    info.setActive (web_address (id).isNotEmpty());
}

bool OrvaneApplication::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
    case juce::StandardApplicationCommandIDs::quit:
        systemRequestedQuit();
        return true;
    case oscLog:
        toggle_osc_log();
        // Whether the log command is active depends on oscLogWindow, which the toggle changes, so
        // the menus are told to refresh.
        menuItemsChanged();
        return true;
    case onlineUserManual:
    case onlineFAQ:
    case reportProblem:
    case contactSupport:
        if (environment.url_opener != nullptr)
            environment.url_opener->open (web_address (info.commandID));
        return true;
    default:
        return false;
    }
}

juce::StringArray OrvaneApplication::getMenuBarNames()
{
    // The order fixes the indices getMenuForIndex switches on: 0 is Tab, 1 is Window, 2 is Help.
    // Change both together.
    return {"Tab", "Window", "Help"};
}

juce::PopupMenu OrvaneApplication::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;
    switch (index)
    {
    case 0:
        if (auto* target = getNextCommandTarget())
        {
            juce::Array<juce::CommandID> commands;
            target->getAllCommands (commands);
            // An ID that is not registered with commandManager adds no item.
            for (auto id : commands)
                menu.addCommandItem (&commandManager, id);
        }
        break;
    case 1:
        menu.addCommandItem (&commandManager, oscLog);
        break;
    case 2:
        for (auto id : {onlineUserManual, onlineFAQ, reportProblem, contactSupport})
            menu.addCommandItem (&commandManager, id);
        break;
    default:
        jassertfalse;
        break;
    }
    return menu;
}
