#pragma once

namespace orvn_test
{
// How many X errors the test program's handler has reported so far (tests that open windows).
int x_error_count();
} // namespace orvn_test
