// Every sentence a boost operation can end with, and the exit codes that carry them out of an
// elevated run of the program.
#pragma once

#include <string>

namespace tarvex {

inline constexpr const wchar_t* kMessageCloseGame = L"Close the game first, then try again.";
inline constexpr const wchar_t* kMessageSomethingWrong = L"Something went wrong. Try again.";
inline constexpr const wchar_t* kMessageMissingFiles = L"Tarvex is missing files. Please reinstall it.";
inline constexpr const wchar_t* kMessageNotSupported = L"This game isn't supported.";
inline constexpr const wchar_t* kMessageOtherMod = L"Another mod is installed in this game, so the boost can't be added.";
inline constexpr const wchar_t* kMessageCouldNotTurnOn = L"Couldn't turn the boost on. Try again.";
inline constexpr const wchar_t* kMessageCouldNotTurnOff = L"Couldn't turn the boost off. Try again.";
// Not carried by an exit code: the user said no to the elevation prompt.
inline constexpr const wchar_t* kMessageNeedsYourOk = L"Windows needs your OK for this game. Try again and choose Yes.";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitCloseGame = 100;
inline constexpr int kExitSomethingWrong = 101;
inline constexpr int kExitLastMessage = 106;

// 0 for the empty message, 100 to 106 for the sentences of the table, 101 for any other text.
int ExitCodeForMessage(const std::wstring& message);
// The other way round: 0 gives the empty message, 100 to 106 their sentences, anything else
// "Something went wrong. Try again.".
std::wstring MessageForExitCode(int code);

} // namespace tarvex
