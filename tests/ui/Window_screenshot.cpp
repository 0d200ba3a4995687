// Opens a window in the theme with a few controls and an alert over it, then saves the screen.
//   ui_screenshot <out.png> [help]     (on an X display, e.g. scripts/run-on-xvfb.sh)
// With "help", the help overlay covers the page instead of the alert.
#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/About/InfoComponent.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"

using namespace juce;

namespace
{
// The page inside the window. The constructor sets the state of each control, and resized places
// them once the window has its size.
class Controls : public Component
{
public:
    explicit Controls (bool withHelp)
    {
        play.setButtonText ("PLAY");
        save.setButtonText ("SAVE");
        // A plain TextButton ignores this property; it is carried along for the look-and-feel that
        // draws the button.
        save.getProperties().set ("subtext", "as new preset");
        loop.setButtonText ("Loop playlist");
        loop.setToggleState (true, dontSendNotification);
        layout.addItemList ({"Stereo", "5.1", "7.1.4"}, 1);
        // Item ids count from the 1 passed above, so 3 selects "7.1.4".
        layout.setSelectedId (3);
        gain.setSliderStyle (Slider::LinearBar);
        // The range has to come before the value: a new slider runs from 0 to 10 and would clamp
        // -12 to 0.
        gain.setRange (-60.0, 6.0, 0.1);
        gain.setValue (-12.0);
        for (auto* child : std::initializer_list<Component*>{&play, &save, &loop, &layout, &gain})
            addAndMakeVisible (child);
        // Last, so that it lies over the controls.
        if (withHelp)
        {
            // The overlay gets a look-and-feel of its own, so its base colour differs from that of
            // the controls beneath it.
            help.setLookAndFeel (&helpLookAndFeel);
            addAndMakeVisible (help);
        }
    }

    void resized() override
    {
        play.setBounds (40, 40, 200, 60);
        save.setBounds (260, 40, 200, 60);
        loop.setBounds (40, 130, 300, 40);
        layout.setBounds (40, 200, 300, 50);
        gain.setBounds (40, 280, 420, 40);
        // Set with or without help; an overlay that was never added has no parent and is not
        // drawn.
        help.setBounds (getLocalBounds());
    }

    // Detaches the look-and-feel while both objects still exist.
    ~Controls() override { help.setLookAndFeel (nullptr); }

private:
    // Declared before help so that it is destroyed after it.
    OrvnAirLookAndFeel helpLookAndFeel{Colour (0xffa1a1a1)};
    InfoComponent help;
    TextButton play, save;
    ToggleButton loop;
    ComboBox layout;
    Slider gain;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: %s <out.png> [help]\n", argv[0]);
        return 2;
    }
    // Any other second argument is accepted and gives the alert.
    auto const withHelp = argc == 3 && String (argv[2]) == "help";
    auto const out = File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // Must outlive every component, so the window and the theme live in the blocks inside it.
    ScopedJuceInitialiser_GUI runtime;
    {
        OrvnAirLookAndFeel lookAndFeel (Colour (0xff4c7aa8));
        LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        {
            DocumentWindow window ("ORVN | PRESET: DEFAULT ; XRuns: 0 | TC: 00:00:00:00 | IPs:  | CPU: 3%",
                                   Colour (0xff252525),
                                   DocumentWindow::allButtons);
            window.setUsingNativeTitleBar (false);
            window.setTitleBarHeight (50);
            window.setTitleBarButtonsRequired (DocumentWindow::allButtons, true);
            // The window takes ownership of the page. With false it keeps its own size, and
            // setBounds below then lays out the page.
            window.setContentOwned (new Controls (withHelp), false);
            window.setBounds (50, 50, 1400, 850);
            window.setVisible (true);

            if (!withHelp)
                AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon,
                                                  "Quit ORVN?",
                                                  "Playback is running. Stop the player before quitting.",
                                                  "OK",
                                                  &window);
            // Nothing is painted until messages are dispatched; these 1.5 seconds let the window
            // and the alert, which opens asynchronously, appear.
            MessageManager::getInstance()->runDispatchLoopUntil (1500);

            ChildProcess grab;
            // Captures the whole X root window with ImageMagick's import. The exit code is read
            // only if the process started and ended within 20 seconds.
            auto const grabbed = grab.start (StringArray{"import", "-window", "root", out.getFullPathName()}) &&
                                 grab.waitForProcessToFinish (20000) && grab.getExitCode() == 0;
            if (!grabbed)
                std::fprintf (stderr, "could not save the screen to %s\n", out.getFullPathName().toRawUTF8());

            // Runs backwards because closing an alert can shorten the list of windows.
            for (int index = TopLevelWindow::getNumTopLevelWindows(); --index >= 0;)
                if (auto* alert = dynamic_cast<AlertWindow*> (TopLevelWindow::getTopLevelWindow (index)))
                    alert->exitModalState (0);
            // Ending the modal state is completed by messages, so the loop runs briefly while the
            // parent window still exists.
            MessageManager::getInstance()->runDispatchLoopUntil (100);
            if (!grabbed)
                return 1;
        }
        LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    return 0;
}
