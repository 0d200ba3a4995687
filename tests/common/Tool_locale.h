#pragma once

#include <cstdlib>

namespace orvn_test
{
// Outside tools the tests start (sox, exiftool, ffprobe, mediainfo, python3, jack_lsp ...)
// print text in the locale they find: a user with no LANG would get "?" for every non-ASCII
// character. Every child inherits this one, whatever the user's own locale.
inline void use_utf8_locale_for_children()
{
    ::setenv ("LC_ALL", "C.UTF-8", 1);
}
} // namespace orvn_test
