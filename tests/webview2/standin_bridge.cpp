/*
 * Mirrors the web views to another process as lines of tab-separated fields over a loopback
 * socket, and brings that process's lines back to the views. The Bridge calls send through
 * SendLine; a detached thread in ReadLines receives, looks up the window recorded for the view and
 * posts a PageEvent to it, which calls the view's handlers. One Link, guarded by its lock, holds
 * the socket and the ids by which both sides name a view. BridgeConnect has to succeed before
 * BridgeOpen for the page to be announced; without a socket the lines are dropped and the ids are
 * still kept.
 */
#include "tests/webview2/standin_bridge.h"

#include "tests/webview2/standin_objects.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <wincrypt.h>

#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace standin {
namespace {

// `views` and `ids` are the two directions of one mapping and change together with `windows` under
// the lock. Ids start at 1, which leaves 0 free to mean no view in IdOf and in `latest`.
struct Link {
    std::recursive_mutex lock;
    SOCKET socket = INVALID_SOCKET;
    bool tried = false;
    int nextId = 1;
    std::map<int, WebView*> views; // open, not closed; the stand-in keeps no reference
    std::map<WebView*, int> ids;
    std::map<int, HWND> windows; // the UI thread's completion window of each view
    int latest = 0;
};
// Allocated once and never destroyed, so the detached reader thread can still take the lock while
// the process's static objects are being torn down.
Link& TheLink() {
    static Link* link = new Link();
    return *link;
}

// Converts in two passes, one to measure and one to fill. The length is passed explicitly, so no
// terminator is counted; empty text returns early because the API rejects a length of 0.
std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string Base64(const std::string& bytes) {
    if (bytes.empty()) return {};
    DWORD size = 0;
    // Without NOCRLF the encoder breaks long text into lines, and a line break inside a field
    // would end the message early.
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    CryptBinaryToStringA(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), flags, nullptr,
                         &size);
    std::string out(size, '\0');
    CryptBinaryToStringA(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), flags,
                         out.data(), &size);
    // The measuring call counts the terminating null, the filling call does not; the resize drops
    // that extra character.
    out.resize(size);
    return out;
}

std::string Unbase64(const std::string& text) {
    if (text.empty()) return {};
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size,
                              nullptr, nullptr)) {
        return {};
    }
    std::string out(size, '\0');
    CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                         reinterpret_cast<BYTE*>(out.data()), &size, nullptr, nullptr);
    out.resize(size);
    return out;
}

// Holds the lock until the whole line is out, because UI threads and the reader thread both send
// and their lines must not mix. The lock is recursive, so a caller that already has it can send
// too.
void SendLine(const std::string& line) {
    Link& link = TheLink();
    std::lock_guard<std::recursive_mutex> guard(link.lock);
    if (link.socket == INVALID_SOCKET) return;
    const std::string data = line + "\n";
    size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, so the loop goes on from what was accepted.
        const int n = send(link.socket, data.data() + sent, static_cast<int>(data.size() - sent), 0);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// Keeps empty fields and returns at least one field. "message", "3", "s" and an empty payload
// joined by tabs give four fields, so an empty message still passes the count in ReadLines.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// A request or message from the page, handled on the view's UI thread.
class PageEvent final : public Completion {
public:
    PageEvent(int view, std::vector<std::string> fields) : view(view), fields(std::move(fields)) {}
    // The fields are the kind, the view's id, then the request's id or the message's type, then
    // the Base64 payload. ReadLines lets no line with fewer than four through, so they are indexed
    // here without a check. The result code plays no part.
    void Complete(HRESULT) override {
        WebView* target = nullptr;
        {
            // The view is looked up now and not when the line arrived, since it may have been
            // closed while the event waited in the queue. The lock is released before the
            // program's handlers run.
            Link& link = TheLink();
            std::lock_guard<std::recursive_mutex> guard(link.lock);
            const auto found = link.views.find(view);
            if (found != link.views.end()) target = found->second;
        }
        if (fields[0] == "request") {
            // The page waits for an answer even when the view has gone.
            auto* response = new StandInResponse();
            // Set here because Request, which would clear it, is not called when the view has
            // gone.
            response->made = FALSE;
            if (target) target->Request(Wide(Unbase64(fields[3])), response);
            std::string line = "response\t" + fields[2] + "\t";
            if (response->made) {
                line += std::to_string(response->status) + "\t" + Base64(Utf8(response->reason)) + "\t" +
                        Base64(Utf8(response->headers)) + "\t" +
                        Base64(std::string(reinterpret_cast<const char*>(response->body),
                                           static_cast<size_t>(response->bodyLength))) + "\t";
            } else {
                // Status 0 and empty fields, with as many tabs as a full answer has, so the
                // receiver can split both alike.
                line += "0\t\t\t\t";
            }
            delete response;
            SendLine(line);
        } else if (fields[0] == "message" && target) {
            // The bridged page is the document the program navigated the view to.
            target->Message(Wide(Unbase64(fields[3])), fields[2] == "s", target->Source());
        }
    }

private:
    int view;
    std::vector<std::string> fields;
};

// Runs on its own thread until the connection closes or fails. One recv can bring half a line or
// several, so `pending` keeps the unfinished rest for the next round.
void ReadLines(SOCKET socket) {
    std::string pending;
    char buffer[65536];
    for (;;) {
        const int n = recv(socket, buffer, sizeof(buffer), 0);
        if (n <= 0) return;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::vector<std::string> fields = Split(pending.substr(0, end));
            pending.erase(0, end + 1);
            // PageEvent reads fields 0 to 3 unchecked; shorter lines are dropped here.
            if (fields.size() < 4) continue;
            const int view = atoi(fields[1].c_str());
            HWND window = nullptr;
            {
                Link& link = TheLink();
                std::lock_guard<std::recursive_mutex> guard(link.lock);
                const auto found = link.windows.find(view);
                if (found != link.windows.end()) window = found->second;
            }
            // Only the window handle is taken under the lock. The handlers must run on the view's
            // UI thread, so this thread just posts the event and reads on.
            if (window) {
                PostTo(window, new PageEvent(view, std::move(fields)));
            } else if (fields[0] == "request") {
                // No thread is left to handle a request for an unknown or closed view, so it is
                // answered from here; a message for such a view is dropped.
                SendLine("response\t" + fields[2] + "\t0\t\t\t\t");
            }
        }
    }
}

int IdOf(WebView* view) {
    Link& link = TheLink();
    std::lock_guard<std::recursive_mutex> guard(link.lock);
    const auto found = link.ids.find(view);
    return found == link.ids.end() ? 0 : found->second;
}

} // namespace

// Tries once per process: `tried` is set before anything can fail, so neither an unset variable
// nor a refused connection is looked at again. The lock is held throughout, so calls from other
// threads wait for the outcome.
void BridgeConnect() {
    Link& link = TheLink();
    std::lock_guard<std::recursive_mutex> guard(link.lock);
    if (link.tried) return;
    link.tried = true;
    const char* port = getenv("TARVEX_STANDIN_BRIDGE");
    if (!port || !*port) return;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        closesocket(s);
        return;
    }
    // Stored before the reader starts, and still under the lock, so an answer sent by that thread
    // finds the socket.
    link.socket = s;
    std::thread(ReadLines, s).detach();
}

// Must be called on the view's UI thread, since CompletionWindow is taken for the calling thread.
// The maps are filled before the "open" line goes out, so the page's first request already finds
// its window.
void BridgeOpen(WebView* view, HWND parent) {
    Link& link = TheLink();
    int id = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(link.lock);
        id = link.nextId++;
        link.views[id] = view;
        link.ids[view] = id;
        link.windows[id] = CompletionWindow();
        link.latest = id;
    }
    // Zeroed first, so a parent whose client area can't be read is announced as 0 x 0.
    RECT client{};
    GetClientRect(parent, &client);
    SendLine("open\t" + std::to_string(id) + "\t" + std::to_string(client.right - client.left) + "\t" +
             std::to_string(client.bottom - client.top));
}

// Sends the size and not the position: left 10 and right 810 go out as 800.
void BridgeBounds(WebView* view, const RECT& bounds) {
    SendLine("bounds\t" + std::to_string(IdOf(view)) + "\t" + std::to_string(bounds.right - bounds.left) + "\t" +
             std::to_string(bounds.bottom - bounds.top));
}

// Base64 keeps tabs and line breaks in the text from being taken for the line format's own.
void BridgeNavigate(WebView* view, const std::wstring& uri) {
    SendLine("navigate\t" + std::to_string(IdOf(view)) + "\t" + Base64(Utf8(uri)));
}

void BridgePost(WebView* view, const std::wstring& json) {
    SendLine("post\t" + std::to_string(IdOf(view)) + "\t" + Base64(Utf8(json)));
}

// Forgets the view before telling the other side, so events still queued for it find no target. A
// second close finds no id and sends nothing.
void BridgeClose(WebView* view) {
    Link& link = TheLink();
    int id = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(link.lock);
        const auto found = link.ids.find(view);
        if (found == link.ids.end()) return;
        id = found->second;
        link.ids.erase(found);
        link.views.erase(id);
        link.windows.erase(id);
        if (link.latest == id) link.latest = 0;
    }
    SendLine("close\t" + std::to_string(id));
}

// Adds no reference to the returned view, so the caller must be done with it, or hold its own
// reference, before the view is released.
WebView* LatestWebView() {
    Link& link = TheLink();
    std::lock_guard<std::recursive_mutex> guard(link.lock);
    const auto found = link.views.find(link.latest);
    return found == link.views.end() ? nullptr : found->second;
}

} // namespace standin
