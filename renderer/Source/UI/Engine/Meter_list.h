#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Renderer/Level_analyzer.h"
#include "orvn_ui/Timer_while_showing.h"

// One strip of level meters: a column per active channel of one analyser, with a fast and
// a slow bar, a clip tint, the channel's label on a slanted header and a dB scale. What
// does not move (title, scale, stripes, labels) is drawn once into an image; each frame
// draws only the bars. Any analyser will do (the recorder has its own). Message thread.
class Meter_list : public juce::Component
{
public:
    explicit Meter_list (zk::Level_analyzer& analyzer);
    ~Meter_list() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    // The width of each column for a list `width` wide showing `active` channels.
    static int columnWidth (int width, int active);
    // The bar height for a linear level in a meter area `area_height` tall: -60 dB at the
    // bottom, +6 dB at the top.
    static int barHeight (float level, int area_height);
    // The bar colour of a channel without its own colour, by its slow level.
    static juce::Colour levelColour (float slow_level);

    // How often the background was drawn; it is redrawn only when something it shows changed.
    int getBackgroundRenderCount() const { return backgroundRenders; }
    // How often the list was painted: a frame in which no bar moves paints nothing.
    int getPaintCount() const { return paints; }

private:
    // What one column shows: its bar heights in pixels, its clip tint and its bar colour.
    struct Column_look
    {
        int slow = -1;
        int fast = -1;
        bool clipped = false;
        juce::uint32 colour = 0;
        bool operator== (const Column_look&) const = default;
    };

    Column_look lookOf (std::size_t channel, int area_height) const;
    // The rows of a column's meter area, [first, end) from its top, whose pixels differ
    // between two looks.
    static std::pair<int, int> changedRows (const Column_look& before, const Column_look& after, int area_height);
    void tick();
    int countActive() const;
    float displayScale() const;
    void drawBackground (float scale);
    void renderBackground (juce::Graphics& g, int width, int height) const;

    zk::Level_analyzer& analyzer;
    juce::Image background;
    // Device pixels per pixel of the list that the background was drawn for.
    float backgroundScale = 0.0f;
    // Resized while hidden: the background is drawn at the next paint.
    bool backgroundStale = false;
    int activeCount = 0;
    std::uint64_t labelHash = 0;
    int backgroundRenders = 0;
    int paints = 0;
    // The look of each column as last asked to be drawn, by its place in the list.
    std::array<Column_look, zk::Level_analyzer::max_channels> shown{};
    Timer_while_showing repainting{*this, [this] { tick(); }, 33};
};
