#pragma once

#include "zk_utils/Stored_xml.h"

// The EQ's stored states and presets go through the program-wide guard of stored XML.
namespace AnalogEQ
{
using zk::storedXmlIsSafeToParse;
using zk::xmlNestingWithin;
} // namespace AnalogEQ
