#include "app/library/boost_messages.h"

#include <array>

namespace tarvex {
namespace {

// Row i carries exit code 100 + i.
constexpr std::array<const wchar_t*, kExitLastMessage - kExitCloseGame + 1> kCodedMessages = {
    kMessageCloseGame,    kMessageSomethingWrong, kMessageMissingFiles,    kMessageNotSupported,
    kMessageOtherMod,     kMessageCouldNotTurnOn, kMessageCouldNotTurnOff,
};

} // namespace

int ExitCodeForMessage(const std::wstring& message) {
    if (message.empty()) return kExitSuccess;
    for (size_t row = 0; row < kCodedMessages.size(); ++row) {
        if (message == kCodedMessages[row]) return kExitCloseGame + static_cast<int>(row);
    }
    return kExitSomethingWrong;
}

std::wstring MessageForExitCode(int code) {
    if (code == kExitSuccess) return {};
    if (code >= kExitCloseGame && code <= kExitLastMessage) return kCodedMessages[code - kExitCloseGame];
    return kMessageSomethingWrong;
}

} // namespace tarvex
