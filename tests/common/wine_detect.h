// Whether a test program runs under Wine: the few cases where Wine answers differently from
// Windows are judged, skipped or worked around only there, and say so.
#pragma once

namespace tarvex::test {

bool RunningOnWine();

} // namespace tarvex::test
