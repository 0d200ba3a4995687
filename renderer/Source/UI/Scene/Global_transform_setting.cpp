/*
 * Converts a Transform to and from one line of settings text. Both directions go through the same
 * list of field pointers, so reading and writing cannot disagree on the order.
 */
#include "Global_transform_setting.h"

#include <iostream>
#include <locale>
#include <sstream>

#include "orvn_scene_view/TransformEditor.h"

namespace
{
std::array<float*, 9> fields (Transform& t)
{
    return {&t.sx, &t.sy, &t.sz, &t.rx, &t.ry, &t.rz, &t.tx, &t.ty, &t.tz};
}
} // namespace

std::optional<Transform> parse_global_transform (const juce::String& text, const Transform& current)
{
    // Every ";" separates, so empty pieces count.
    juce::StringArray pieces;
    // Eight separators give nine pieces; "1;;3" gives three, the middle one empty.
    int start = 0;
    for (int end; (end = text.indexOfChar (start, ';')) >= 0; start = end + 1)
        pieces.add (text.substring (start, end));
    pieces.add (text.substring (start));
    if (pieces.size() != 9)
    {
        std::clog << "Warning: transform could not be parsed: " << text << std::endl;
        return std::nullopt;
    }
    // Starting from the current values lets an unreadable piece fall back to the field it would
    // have replaced.
    Transform result = current;
    const auto values = fields (result);
    for (int i = 0; i < 9; ++i)
        *values[static_cast<std::size_t> (i)] =
            TransformEditor::read_value (pieces[i], *values[static_cast<std::size_t> (i)]);
    return result;
}

juce::String global_transform_text (const Transform& transform)
{
    std::ostringstream out;
    // The classic locale keeps a full stop as decimal mark and adds no digit grouping, whatever
    // the global locale is.
    out.imbue (std::locale::classic());
    auto copy = transform;
    const auto values = fields (copy);
    for (std::size_t i = 0; i < values.size(); ++i)
        out << (i > 0 ? ";" : "") << *values[i];
    return out.str();
}
