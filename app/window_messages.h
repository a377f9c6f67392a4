// Window messages that the program's threads post to the popup window, and the queues that hold
// what they are about.
#pragma once

#include <windows.h>

#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace tarvex {

inline constexpr UINT MSG_APPS_CHANGED = WM_APP + 1; // lParam 0
inline constexpr UINT MSG_NEW_GAME = WM_APP + 2;     // queued: the game's name
inline constexpr UINT MSG_TRAY = WM_APP + 10;
inline constexpr UINT MSG_BOOST_RESULT = WM_APP + 11; // queued: the boost result
inline constexpr UINT MSG_QUIT = WM_APP + 12;
inline constexpr UINT MSG_CHECK_RESULT = WM_APP + 14; // queued: the check result

// What a posted message is about lives in a queue the program owns: a message carries no pointer
// and only says "look at the queue", so any process may post these numbers with any value and
// find nothing to act on; a message with nothing queued is ignored. One queue per message.
template <class Payload> struct MessageQueue {
    std::mutex lock;
    std::deque<Payload> items;
};

template <UINT Message, class Payload> MessageQueue<Payload>& QueueOf() {
    static MessageQueue<Payload> queue;
    return queue;
}

// Queues the payload and posts the message. When the post fails the payload stays queued and is
// taken with the next message of its kind.
template <UINT Message, class Payload> bool PostQueued(HWND window, Payload payload) {
    MessageQueue<Payload>& queue = QueueOf<Message, Payload>();
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        queue.items.push_back(std::move(payload));
    }
    return PostMessageW(window, Message, 0, 0) != FALSE;
}

// The receiving side: everything queued for the message, oldest first; empty when nothing is.
template <UINT Message, class Payload> std::vector<Payload> TakeQueued() {
    MessageQueue<Payload>& queue = QueueOf<Message, Payload>();
    std::lock_guard<std::mutex> hold(queue.lock);
    std::vector<Payload> taken(std::make_move_iterator(queue.items.begin()), std::make_move_iterator(queue.items.end()));
    queue.items.clear();
    return taken;
}

// The two string messages, MSG_NEW_GAME and MSG_CHECK_RESULT.
template <UINT Message> bool PostStringMessage(HWND window, const std::wstring& text) {
    return PostQueued<Message, std::wstring>(window, text);
}
template <UINT Message> std::vector<std::wstring> TakeStringMessages() { return TakeQueued<Message, std::wstring>(); }

} // namespace tarvex
