#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// A 290 x 180 panel that edits nine numbers in a grid: rows MOVE, ROTATE and SCALE, columns
// X, Y and Z. It knows nothing of what they mean; its users read them back when told that a
// cell was edited. Lists of the nine values run scale x, y, z, rotation x, y, z, translation
// x, y, z: the order of the settings value and the OSC message, bottom row first.
class TransformEditor : public juce::Component, public juce::Label::Listener
{
public:
    class Listener
    {
    public:
        virtual void transformChanged (TransformEditor* editor) = 0;
        virtual ~Listener() = default;
    };

    TransformEditor();
    ~TransformEditor() override;

    // Shows the values with two decimals; a cell the user is typing into is left alone.
    // Notifies nobody.
    void setTransform (float sx, float sy, float sz, float rx, float ry, float rz, float tx, float ty, float tz);
    // Reads the committed texts as numbers (leading number only, 0 when there is none). A
    // text that reads as no finite number gives the cell's previous value and a log line.
    void getTransform (
        float& sx, float& sy, float& sz, float& rx, float& ry, float& rz, float& tx, float& ty, float& tz) const;

    // Listeners stay registered until the editor goes; one added twice is called once.
    void addListener (Listener* listener);
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // The number a transform text stands for: its leading number, 0 when it has none, and
    // `previous` (with one line on std::clog) when that is not a finite float.
    static float read_value (const juce::String& text, float previous);

    void paint (juce::Graphics&) override {}
    void resized() override;
    void labelTextChanged (juce::Label* label) override;

    // The value cells in the value order (SCALE X first, MOVE Z last), for tests.
    juce::Label& cell (int index) { return *cells[static_cast<std::size_t> (index)]; }

private:
    std::unique_ptr<juce::Label> move_caption, rotate_caption, scale_caption;
    std::unique_ptr<juce::Label> x_heading, y_heading, z_heading;
    std::array<std::unique_ptr<juce::Label>, 9> cells;
    // What each cell last showed or read as, for texts that read as no finite number.
    mutable std::array<float, 9> previous{1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransformEditor)
};
