// The program's own version, read from its version resource: the one place that the updater,
// the page, "--version" and the setup (which reads the same resource when it is made) agree on.
#pragma once

#include <string>

namespace tarvex {

struct ProgramVersion {
    int major = 0, minor = 0, build = 0, revision = 0;
};

// A file's version resource's file version; all zero when it has none.
ProgramVersion FileVersionOf(const std::wstring& path);

// The executable's file version; 1.0.kProgramBuild.0 when it has no version resource (the
// test programs).
ProgramVersion OwnVersion();

// The third field of OwnVersion: the build the updater compares with the manifest's.
int ProgramBuild();

// "1.0.7.0".
std::wstring VersionText(const ProgramVersion& version);

} // namespace tarvex
