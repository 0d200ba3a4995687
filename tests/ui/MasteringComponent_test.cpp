#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "UI/Mastering/MasteringComponent.h"
#include "common/Recorded_alerts.h"
#include "common/Temporary_settings.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"
#include "zk_utils/AppProperties.h"

using namespace juce;

namespace
{
// The engine as the EQ tab sees it: the shared tree, the tab's EQ and four output EQs.
struct Stand_in_engine : Mastering_eq_host
{
    // Declared before the EQs that are bound to it, so it is built before them and destroyed after
    // them.
    ValueTree shared{"STATE"};
    MasteringEQ main;
    std::vector<std::unique_ptr<MasteringEQ>> outputs;
    Recorded_alerts alerts;

    Stand_in_engine()
    {
        main.bind (shared);
        for (int i = 0; i < 4; ++i)
        {
            outputs.push_back (std::make_unique<MasteringEQ>());
            outputs.back()->bind (shared);
            // The outputs get a rate and a block size because one test runs audio through them, in
            // blocks of these same 64 samples.
            outputs.back()->processor.setRateAndBufferSizeDetails (48000.0, 64);
        }
    }

    MasteringEQ& mastering_main_eq() override { return main; }
    // A reset is a load of a state that names no parameter: it takes the same way as a preset, and
    // each parameter falls back to its default.
    void resetMasteringEQ() override { setMasteringState (ValueTree ("STATE")); }
    // The shared tree goes in along with the EQs, since a load may replace it: after a preset with
    // another root element its type is that element's name.
    void setMasteringState (const ValueTree& state) override { share_mastering_state (shared, state, main, outputs); }
    zk::Alert_notifier& mastering_alerts() override { return alerts; }

    // Every EQ's value of the parameter, the tab's first.
    std::vector<float> values (const String& id) const
    {
        std::vector<float> result;
        for (const auto* eq : all())
        {
            auto* parameter = eq->parameters->getParameter (id);
            // getValue gives a position between 0 and 1; converting it back lets the tests compare
            // in the parameter's own units, such as a gain of 6 or a frequency of 4000.
            result.push_back (parameter->convertFrom0to1 (parameter->getValue()));
        }
        return result;
    }

    std::vector<const MasteringEQ*> all() const
    {
        // The tab's EQ stays at index 0, which tests rely on when they read values (id)[0].
        std::vector<const MasteringEQ*> eqs{&main};
        for (const auto& eq : outputs)
            eqs.push_back (eq.get());
        return eqs;
    }

    void set (const String& id, float value)
    {
        auto* parameter = main.parameters->getParameter (id);
        // Goes through the notifying setter, so listeners such as the page's controls hear of the
        // change as they would from a host. The value is given in the parameter's own units and
        // turned into the 0 to 1 range here.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // copyState first writes pending parameter values into the tree, so a change made just before
    // is part of the text.
    String state_text() { return main.parameters->copyState().toXmlString(); }
};

// Names two parameters only, which lets a test see what happens to the ones a preset leaves out.
const String vocal = R"(<?xml version="1.0" encoding="UTF-8"?>
<STATE><PARAM id="EQ Gain Band 30" value="6"/><PARAM id="EQ Frequency Band 50" value="4000"/></STATE>)";

class Eq_tab : public Themed_test
{
protected:
    // The members would be destroyed in this order anyway; doing it by hand makes room for the
    // pump, which delivers messages the page left behind while the engine and the settings still
    // exist.
    ~Eq_tab() override
    {
        tab.reset();
        orvn_test::pump();
    }

    MasteringComponent& make()
    {
        // Building the page already has effects: it writes the default preset if there is none and
        // loads the remembered one. Anything these should find must be in place before this call.
        tab = std::make_unique<MasteringComponent> (engine);
        tab->setSize (1400, 900);
        return *tab;
    }

    zk::Settings_file& settings() { return *zk::AppProperties::getInstance()->getUserSettings(); }
    File folder() const { return MasteringComponent::presetFolder(); }

    File preset (const String& name, const String& text)
    {
        folder().createDirectory();
        auto file = folder().getChildFile (name + ".ORVNEQ");
        // The null line ending keeps the text's own line ends, so a file can later be compared
        // with the string it was made from. An EXPECT, because an ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    // Reads the file on disk and not the settings in memory, so that a test also notices a write
    // that leaves the values as they were but changes the file.
    MemoryBlock settings_bytes()
    {
        MemoryBlock bytes;
        settings().getFile().loadFileAsData (bytes);
        return bytes;
    }

    // Comes before the engine and the page, so the page finds these settings when it is built and
    // they outlast it.
    orvn_test::Temporary_settings temporary_settings;
    Stand_in_engine engine;
    std::unique_ptr<MasteringComponent> tab;
};

TEST_F (Eq_tab, saving_writes_the_state_as_xml_with_crlf_line_ends_and_no_bom_and_remembers_the_name)
{
    make();
    // Straight after a change, before the tree state has copied it into the tree.
    engine.set ("EQ Gain Band 30", 4.5f);
    const auto file = folder().getChildFile ("Vocal.ORVNEQ");
    tab->savePreset (file, "Vocal");

    MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The length is passed along because the loaded bytes have no terminating zero.
    const String text = String::fromUTF8 (static_cast<const char*> (bytes.getData()), int (bytes.getSize()));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<STATE")) << text;
    // 0xef is the first byte of a UTF-8 byte order mark.
    EXPECT_NE (static_cast<const uint8*> (bytes.getData())[0], 0xef);
    // Visits each line feed in turn and wants a carriage return before it. The index i - 1 is
    // valid because the text was just seen to start with the XML header.
    for (int i = text.indexOfChar ('\n'); i >= 0; i = text.indexOfChar (i + 1, '\n'))
        ASSERT_EQ (text[i - 1], '\r');
    EXPECT_TRUE (text.contains ("id=\"EQ Gain Band 30\" value=\"4.5\""));
    EXPECT_EQ (settings().getValue ("eqPresetName"), "Vocal");
    // Nothing is left to save: the name has already gone to disk, not just into memory.
    EXPECT_FALSE (settings().needsToBeSaved());

    // Puts the gain back to its default first; without this the 4.5 would still be there and a
    // load that did nothing would pass.
    engine.resetMasteringEQ();
    tab->selectedPresetChanged (file, "Vocal");
    for (const float gain : engine.values ("EQ Gain Band 30"))
        EXPECT_NEAR (gain, 4.5f, 1e-4);
    EXPECT_TRUE (engine.alerts.warnings.empty());
}

TEST_F (Eq_tab, loading_a_preset_reaches_the_tabs_eq_and_every_output_whatever_its_root_element)
{
    make();
    // Moves the Q away from its default of 0.5, so that the check below can tell a return to the
    // default from a value never touched.
    engine.set ("EQ Q Band 10", 0.9f);
    tab->selectedPresetChanged (preset ("Vocal", vocal), "Vocal");
    for (const float gain : engine.values ("EQ Gain Band 30"))
        EXPECT_NEAR (gain, 6.0f, 1e-4);
    // The margin is wider than for the gains: near 4000 neighbouring floats lie about 0.00024
    // apart, so 1e-4 would leave no room for the rounding on the way through the 0 to 1 range.
    for (const float frequency : engine.values ("EQ Frequency Band 50"))
        EXPECT_NEAR (frequency, 4000.0f, 0.01f);
    // What the preset does not name takes its default.
    for (const float q : engine.values ("EQ Q Band 10"))
        EXPECT_NEAR (q, 0.5f, 1e-6);
    EXPECT_EQ (settings().getValue ("eqPresetName"), "Vocal");

    // Both the opening and the closing tag are replaced, so the text stays well formed and differs
    // in its root element alone.
    tab->selectedPresetChanged (preset ("Other", vocal.replace ("STATE", "OTHER")), "Other");
    EXPECT_EQ (engine.shared.getType().toString(), "OTHER");
    for (const float gain : engine.values ("EQ Gain Band 30"))
        EXPECT_NEAR (gain, 6.0f, 1e-4);
    EXPECT_TRUE (engine.alerts.warnings.empty());
}

TEST_F (Eq_tab, a_preset_that_is_not_a_safe_xml_state_is_reported_and_changes_neither_the_eq_nor_the_settings)
{
    settings().setValue ("eqPresetName", "Kept");
    // Written out now, so that the bytes compared later come from a file that holds the name.
    settings().saveIfNeeded();
    make();
    // Neither the default 0 nor the 6 that two of the cases carry, so a reset and a partial load
    // would both show up in the state.
    engine.set ("EQ Gain Band 30", -3.0f);
    const auto state = engine.state_text();
    const auto stored = settings_bytes();

    // The document type, processing instruction and huge cases are well-formed XML, so a parser's
    // success alone is not enough for a preset to be accepted. The huge one holds 1,100,000
    // spaces, a little over 1 MiB (1,048,576 bytes).
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"no element", "just text"},
        {"document type", "<!DOCTYPE STATE [<!ENTITY a \"a\">]><STATE/>"},
        {"processing instruction", "<STATE><?x y?><PARAM id=\"EQ Gain Band 30\" value=\"6\"/></STATE>"},
        {"bad UTF-8", std::string ("<STATE><PARAM id=\"EQ Gain Band 30\" value=\"6\xff\"/></STATE>")},
        {"huge", "<STATE>" + std::string (1100000, ' ') + "</STATE>"},
    };
    for (const auto& [name, text] : cases)
    {
        // Starting from an empty list makes the count below mean one alert per case.
        engine.alerts.warnings.clear();
        auto file = folder().getChildFile (String (name) + ".ORVNEQ");
        // Written as raw bytes, since the lone 0xff is not valid UTF-8 and could not be relied on
        // to pass through a String unchanged.
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        // Refused: the preset bar keeps the preset in use.
        EXPECT_FALSE (tab->selectedPresetChanged (file, name)) << name;
        ASSERT_EQ (engine.alerts.warnings.size(), 1u) << name;
        EXPECT_EQ (engine.alerts.warnings[0].first, "Failed to load state");
        EXPECT_EQ (engine.alerts.warnings[0].second, "The given data does not appear to be valid XML.");
        EXPECT_EQ (engine.state_text(), state) << name;
        EXPECT_EQ (settings().getValue ("eqPresetName"), "Kept") << name;
        EXPECT_EQ (settings_bytes(), stored) << name;
    }
}

TEST_F (Eq_tab, a_preset_with_broken_or_out_of_range_values_loads_repaired_and_every_output_stays_finite)
{
    make();
    // Four kinds of bad value: not a number, far beyond the range, infinite, and text that is no
    // number. The load still counts as successful; the checks expect 0 for the nan and the upper
    // limit of 15 for 1e30.
    const auto file = preset ("Broken", R"(<STATE><PARAM id="EQ Gain Band 30" value="nan"/>
<PARAM id="EQ Gain Band 40" value="1e30"/><PARAM id="EQ Frequency Band 20" value="-inf"/>
<PARAM id="EQ Q Band 50" value="banana"/></STATE>)");
    EXPECT_TRUE (tab->selectedPresetChanged (file, "Broken")) << "loaded repaired";
    for (const float gain : engine.values ("EQ Gain Band 30"))
        EXPECT_EQ (gain, 0.0f);
    for (const float gain : engine.values ("EQ Gain Band 40"))
        EXPECT_EQ (gain, 15.0f);
    for (const float frequency : engine.values ("EQ Frequency Band 20"))
        EXPECT_NEAR (frequency, 200.0f, 0.01f);

    // Sends a single 1 followed by 63 zeros through each output. The answer of a filter to such an
    // impulse is shaped by its coefficients, so one that is not finite would spread into the
    // samples checked here.
    for (auto& eq : engine.outputs)
    {
        AudioBuffer<float> buffer (1, 64);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        MidiBuffer midi;
        eq->processor.processBlock (buffer, midi);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << i;
    }
}

TEST_F (Eq_tab, a_failed_save_is_reported_with_its_reason_and_keeps_the_file_and_the_remembered_name)
{
    settings().setValue ("eqPresetName", "Kept");
    make();
    // A good preset next to the failing ones; its text is compared at the end to show that a
    // failed save leaves its neighbours alone.
    const auto existing = preset ("Vocal", vocal);
    // A folder where the preset file should be: the new text cannot replace it.
    const auto blocked = folder().getChildFile ("Blocked.ORVNEQ");
    // create also makes the missing parent folders, which turns Blocked.ORVNEQ into a folder that
    // is not empty.
    ASSERT_TRUE (blocked.getChildFile ("inside").create());
    const File cases[] = {folder().getChildFile ("missing").getChildFile ("X.ORVNEQ"), blocked};
    for (const auto& file : cases)
    {
        engine.alerts.warnings.clear();
        tab->savePreset (file, "Failed");
        ASSERT_EQ (engine.alerts.warnings.size(), 1u) << file.getFullPathName();
        EXPECT_EQ (engine.alerts.warnings[0].first, "Failed to save EQ preset");
        EXPECT_TRUE (engine.alerts.warnings[0].second.startsWith (file.getFullPathName() + ": "));
        // Longer than the path and the two characters after it, so some reason follows; its
        // wording depends on the system and is not checked.
        EXPECT_GT (engine.alerts.warnings[0].second.length(), file.getFullPathName().length() + 2);
        EXPECT_EQ (settings().getValue ("eqPresetName"), "Kept");
    }
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_EQ (existing.loadFileAsString(), vocal);
    // No temporary file may stay behind in the preset folder after a failed save.
    EXPECT_EQ (folder().findChildFiles (File::findFiles, false, "*.tmp*").size(), 0);
}

TEST_F (Eq_tab, reset_returns_every_parameter_to_its_default_and_keeps_the_preset_name)
{
    make();
    tab->selectedPresetChanged (preset ("Vocal", vocal), "Vocal");
    engine.set ("EQ Model", 0.0f);
    // Calls the click handler directly, so neither a pointer nor a pumped message is needed.
    tab->buttonClicked (tab->eqResetButton.get());
    for (const auto* eq : engine.all())
        for (auto* parameter : eq->processor.getParameters())
        {
            // Walks the processor's whole parameter list, so a parameter added later is covered
            // without being named here. The comparison is exact and in the 0 to 1 range.
            auto* ranged = dynamic_cast<RangedAudioParameter*> (parameter);
            EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
        }
    EXPECT_EQ (settings().getValue ("eqPresetName"), "Vocal");
}

TEST_F (Eq_tab, the_audition_toggle_and_the_audition_parameter_follow_each_other)
{
    make();
    ASSERT_FALSE (tab->auditionButton->getToggleState());
    // The synchronous notification runs the listeners before it returns, so the parameter can be
    // read on the next line. The changes the other way are also checked without a pump in between.
    tab->auditionButton->setToggleState (true, sendNotificationSync);
    EXPECT_EQ (engine.values ("EQ Audition")[0], 1.0f);
    engine.set ("EQ Audition", 0.0f);
    EXPECT_FALSE (tab->auditionButton->getToggleState());
    engine.set ("EQ Audition", 1.0f);
    EXPECT_TRUE (tab->auditionButton->getToggleState());
}

TEST_F (Eq_tab, a_first_start_writes_the_default_preset_and_still_loads_the_remembered_one)
{
    // The folder holds a preset but no DEFAULT yet. Writing that file must not make it the preset
    // in use.
    preset ("Vocal", vocal);
    settings().setValue ("eqPresetName", "Vocal");
    make();
    const auto defaults = folder().getChildFile ("DEFAULT.ORVNEQ");
    ASSERT_TRUE (defaults.existsAsFile());
    EXPECT_TRUE (defaults.loadFileAsString().startsWith ("<?xml"));
    EXPECT_EQ (settings().getValue ("eqPresetName"), "Vocal");
    for (const float gain : engine.values ("EQ Gain Band 30"))
        EXPECT_NEAR (gain, 6.0f, 1e-4);
}

TEST_F (Eq_tab, a_remembered_preset_whose_file_is_gone_leaves_the_eq_as_the_engine_restored_it)
{
    settings().setValue ("eqPresetName", "Gone");
    // Set before the page exists, as if the engine had restored it. A page that fell back to
    // defaults on a missing file would bring the gain to 0.
    engine.set ("EQ Gain Band 30", 2.0f);
    make();
    for (const float gain : engine.values ("EQ Gain Band 30"))
        EXPECT_NEAR (gain, 2.0f, 1e-4);
    EXPECT_TRUE (engine.alerts.warnings.empty());
    EXPECT_EQ (settings().getValue ("eqPresetName"), "Gone");
}

TEST_F (Eq_tab, the_page_lays_out_the_editor_over_all_and_the_controls_at_their_places)
{
    make();
    // The numbers hold for the 1400 x 900 that make gives the page.
    EXPECT_EQ (tab->editor.getBounds(), Rectangle<int> (0, 0, 1400, 900));
    EXPECT_EQ (tab->auditionButton->getBounds(), Rectangle<int> (150, 800, 50, 50));
    EXPECT_EQ (tab->eqResetButton->getBounds(), Rectangle<int> (50, 800, 50, 50));
    EXPECT_EQ (tab->presetManager->getBounds(), Rectangle<int> (50, 80, 200, 105));
    EXPECT_EQ (tab->presetLabel->getText(), "EQ PRESET");
    // Index 0 is the back of the child order: the editor covers the whole page, and the buttons
    // must lie in front of it to be seen and clicked.
    EXPECT_EQ (tab->getIndexOfChildComponent (&tab->editor), 0);
    EXPECT_EQ (tab->auditionButton->getButtonText(), "AU");
    EXPECT_EQ (tab->eqResetButton->getButtonText(), "RES");
    EXPECT_TRUE (tab->auditionButton->getClickingTogglesState());
}
} // namespace

namespace
{
void run_on_display (const StringArray& command)
{
    ChildProcess process;
    // Only a command that cannot be started fails the test. The exit code is not looked at, so
    // callers check the effect of a click themselves. A failed ASSERT leaves just this helper, not
    // the test that called it.
    ASSERT_TRUE (process.start (command)) << command.joinIntoString (" ");
    process.waitForProcessToFinish (10000);
}

// Opens the preset bar's list with a click and clicks the entry of that name in its menu, as a
// user does on the display; returns once the menu has closed.
void pick_with_the_pointer (PresetManager& bar, const String& name)
{
    auto& box = *bar.presetComboBox;
    // Searches backwards and ends at -1 if no entry has the name. The same index later picks the
    // menu's child component, which relies on one child per entry in the same order.
    int index = box.getNumItems() - 1;
    while (index >= 0 && box.getItemText (index) != name)
        --index;
    ASSERT_GE (index, 0) << name;
    const auto click = [] (Point<int> at)
    {
        // --sync waits until the pointer has moved, so the click that follows lands at the new
        // place.
        run_on_display ({"xdotool", "mousemove", "--sync", String (at.x), String (at.y)});
        run_on_display ({"xdotool", "click", "1"});
    };
    auto* modal = ModalComponentManager::getInstance();
    // A loaded display may drop a click: the list is clicked until its menu is open.
    ASSERT_TRUE (orvn_test::pump_until (
        [&]
        {
            // Clicks only while no menu is open, as a second click on an open menu could close it
            // again. Each try waits up to 2 seconds, within the 30 seconds of the outer pump.
            if (modal->getNumModalComponents() == 0)
                click (box.getScreenBounds().getCentre());
            return orvn_test::pump_until ([&] { return modal->getNumModalComponents() > 0; }, 2000);
        }))
        << "no menu opened";
    auto* menu = modal->getModalComponent (0);
    // The menu has to be on screen with its entries built before the position of an entry can be
    // asked for.
    ASSERT_TRUE (orvn_test::pump_until ([&] { return menu->isShowing() && menu->getNumChildComponents() > index; }));
    if (const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0')
        run_on_display ({"import", "-window", "root", String (folder) + "/eq-preset-menu.png"});
    // Both must hold: the box clears its own flag when it is told of the menu's end, which can
    // come after the menu has left the modal list.
    const auto closed = [&] { return modal->getNumModalComponents() == 0 && !box.isPopupActive(); };
    // Clicked again while the menu stays open: the display may have dropped the click.
    ASSERT_TRUE (orvn_test::pump_until (
        [&]
        {
            // The modal component is fetched anew for each try and compared with the menu, because
            // the menu may have closed in the meantime.
            if (auto* open = modal->getModalComponent (0); open == menu && open->getNumChildComponents() > index)
                click (open->getChildComponent (index)->getScreenBounds().getCentre());
            return orvn_test::pump_until (closed, 2000);
        }))
        << "the menu stayed open";
    orvn_test::pump (100);
}
} // namespace

// In a window on the display: the preset in use picked again from the list keeps the edits made
// since; a preset that fails to load is tried again each time it is picked.
TEST_F (Eq_tab, in_a_window_the_preset_in_use_picked_again_keeps_the_edits_and_a_failed_one_is_tried_again)
{
    preset ("Vocal", vocal);
    preset ("Broken", "not xml");
    settings().setValue ("eqPresetName", "Vocal");
    auto& page = make();
    page.addToDesktop (ComponentPeer::windowAppearsOnTaskbar);
    page.setVisible (true);
    page.toFront (true);
    auto& bar = *page.presetManager;
    // Three entries: Vocal, Broken and the DEFAULT that the page writes when it is built.
    ASSERT_TRUE (orvn_test::pump_until (
        [&] {
            return page.isShowing() && bar.presetComboBox->getText() == "Vocal" &&
                   bar.presetComboBox->getNumItems() == 3;
        }));
    // An edit on top of the preset's gain of 6: a reload of Vocal would bring the 6 back.
    engine.set ("EQ Gain Band 30", 2.0f);

    pick_with_the_pointer (bar, "Vocal");
    EXPECT_NEAR (engine.values ("EQ Gain Band 30")[0], 2.0f, 1e-4) << "the edit was thrown away";
    EXPECT_TRUE (engine.alerts.warnings.empty());

    for (std::size_t attempt = 1; attempt <= 2; ++attempt)
    {
        pick_with_the_pointer (bar, "Broken");
        // The alerts are not cleared between rounds, so their count equals the number of the
        // attempt.
        ASSERT_TRUE (orvn_test::pump_until ([&] { return engine.alerts.warnings.size() == attempt; }))
            << "attempt " << attempt;
        EXPECT_EQ (engine.alerts.warnings.back().first, "Failed to load state");
        // The box must go back to Vocal after the refusal; if it stayed on Broken, picking Broken
        // again would be no change.
        EXPECT_EQ (bar.presetComboBox->getText(), "Vocal");
        EXPECT_NEAR (engine.values ("EQ Gain Band 30")[0], 2.0f, 1e-4);
    }
    EXPECT_EQ (settings().getValue ("eqPresetName"), "Vocal");
    page.removeFromDesktop();
}
