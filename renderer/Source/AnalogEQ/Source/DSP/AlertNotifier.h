#pragma once

#include "zk_utils/Alert_notifier.h"

namespace AnalogEQ
{
// Where the EQ sends the warnings meant for the user: the program's one alert interface.
using AlertNotifier = zk::Alert_notifier;
} // namespace AnalogEQ
