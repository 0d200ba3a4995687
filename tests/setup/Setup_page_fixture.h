/*
 * Gives a test a SetupComponent wired to recording fakes, either bare from make_page or on the
 * desktop from show_page, which calls make_page first and pumps the message loop once the page is
 * visible.
 */
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "UI/Setup/HRTFSettingsComponent.h"
#include "common/Temporary_settings.h"
#include "setup/Setup_fakes.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"
#include "zk_utils/AppProperties.h"

namespace setup_test
{
class Setup_page : public Themed_test
{
protected:
    // Destroys the page ahead of the members and the base class's lookAndFeel it was given.
    ~Setup_page() override { page.reset(); }

    SetupComponent& make_page()
    {
        page = std::make_unique<SetupComponent> (application, renderer);
        // The page takes ownership, so `chooser` is valid only as long as this page.
        auto handed = std::make_unique<Handed_file_chooser>();
        chooser = handed.get();
        page->setFileChooser (std::move (handed));
        page->setLookAndFeel (&lookAndFeel);
        return *page;
    }

    // The page in a window of its own, showing the setup: the pointer and the keyboard reach it.
    SetupComponent& show_page (const model::Speaker_setup& setup)
    {
        auto& panel = make_page();
        panel.setSpeakerSetup (setup);
        panel.addToDesktop (0);
        panel.setTopLeftPosition (0, 0);
        panel.setVisible (true);
        orvn_test::pump (100);
        return panel;
    }

    zk::Settings_file& settings() { return *zk::AppProperties::getInstance()->getUserSettings(); }

    juce::String outline() const
    {
        // toString gives bare ARGB hex digits, so juce::Colour (0xffe93356) comes back as
        // "0xffe93356".
        return "0x" + page->getStatusLabel().findColour (juce::Label::outlineColourId).toString();
    }

    orvn_test::Temporary_settings temporary_settings;
    Recording_renderer renderer;
    Recording_application application{renderer};
    Handed_file_chooser* chooser = nullptr;
    std::unique_ptr<SetupComponent> page;
};
} // namespace setup_test
