// The updater against a local HTTPS service (see updater-test.sh): manifest checks, the
// verified download, the setup start and the check lock.
//   updater-test PORT SERVED_FOLDER CA.der REQUEST_LOG SETUP_FIXTURE.exe
#include "shell_test_support.h"
#include "trusted_root.h"

#include "app/library/data_folder.h"
#include "app/shell/http_get.h"
#include "app/shell/sha256.h"
#include "app/shell/updater.h"
#include "app/window_messages.h"

#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace tarvex {
namespace {

using testing::CommandArgument;
using testing::ReadBytes;
using testing::WriteBytes;

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

class UpdaterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string ca = ReadBytes(CommandArgument(3));
        ASSERT_FALSE(ca.empty()) << "usage: updater-test PORT SERVED CA.der LOG FIXTURE.exe";
        root = new testing::TrustedRoot(ca);
        ASSERT_TRUE(root->Trusted());
    }
    static void TearDownTestSuite() {
        delete root;
        root = nullptr;
    }

    void SetUp() override {
        base = L"https://127.0.0.1:" + CommandArgument(1);
        served = CommandArgument(2);
        fixture = ReadBytes(CommandArgument(5));
        ASSERT_FALSE(fixture.empty());
        fixtureDigest = Sha256Hex(fixture);
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        data = std::wstring(temp) + L"tarvex-updater-test";
        CreateDirectoryW(data.c_str(), nullptr);
        SetDataFolder(data);
        DeleteFileW(SetupFilePath().c_str());
        DeleteFileW((SetupFilePath() + L".cmdline").c_str());
        SetManifestAddress(base + L"/version.json");
        Serve("setup.exe", fixture);
        // Nothing ready at the start of each test.
        ServeManifest("{\"build\": 7, \"url\": \"x\", \"sha256\": \"" + std::string(64, 'a') + "\"}");
        ASSERT_EQ(CheckForUpdate(), L"latest") << "the local update service does not answer";
    }

    void Serve(const std::string& name, const std::string& bytes) {
        WriteBytes(served + L"\\" + std::wstring(name.begin(), name.end()), bytes);
    }
    void ServeManifest(const std::string& text) { Serve("version.json", text); }
    std::string Url(const std::string& path) { return Narrow(base) + path; }
    std::string Manifest(const std::string& build, const std::string& url, const std::string& sha256) {
        return "{\"build\": " + build + ", \"url\": \"" + url + "\", \"sha256\": \"" + sha256 + "\"}";
    }
    void MakeReady() {
        ServeManifest(Manifest("8", Url("/setup.exe"), fixtureDigest));
        ASSERT_EQ(CheckForUpdate(), L"ready");
        ASSERT_TRUE(UpdateReady());
    }

    // GETs of the path since the test began, with their start and end times.
    struct Request {
        double start = -1, end = -1;
    };
    std::vector<Request> Requests(const std::string& path) {
        std::ifstream log(CommandArgument(4).c_str());
        std::vector<Request> requests;
        std::string kind, where;
        double when = 0;
        while (log >> kind >> when >> where) {
            if (where != path)
                continue;
            if (kind == "start")
                requests.push_back({when, -1});
            else
                for (Request& r : requests)
                    if (r.end < 0) {
                        r.end = when;
                        break;
                    }
        }
        return requests;
    }

    static testing::TrustedRoot* root;
    std::wstring base, served, data;
    std::string fixture, fixtureDigest;
};

testing::TrustedRoot* UpdaterTest::root = nullptr;

TEST(Sha256Hex, KnownDigests) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ManifestFields, FirstMatchOfEachPatternAnywhere) {
    const std::string digest(64, 'b');
    const struct {
        const char* text;
        const char* build;
        const char* url;
        bool sha256;
    } cases[] = {
        {"{\"build\":8,\"url\":\"https://h/s.exe\",\"sha256\":\"DIGEST\"}", "8", "https://h/s.exe", true},
        {"{\"sha256\" :\t\"DIGEST\", \"other\": 1, \"url\"  :  \"u\", \"build\" : 123456789}", "123456789",
         "u", true},
        {"{\"build\": 1234567890, \"url\": \"u\", \"sha256\": \"DIGEST\"}", "", "u", true},
        {"{\"build\": 12, \"build\": 13, \"url\": \"\", \"sha256\": \"DIGEST\"}", "12", "", true},
        {"{\"build\": \"9\", \"url\": \"u\", \"sha256\": \"UPPER\"}", "", "u", false},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        const size_t at = text.find("DIGEST");
        if (at != std::string::npos)
            text.replace(at, 6, digest);
        const size_t upper = text.find("UPPER");
        if (upper != std::string::npos)
            text.replace(upper, 5, std::string(64, 'B'));
        const UpdateManifest manifest = ParseManifest(text);
        EXPECT_EQ(manifest.build, c.build) << text;
        EXPECT_EQ(manifest.url, c.url) << text;
        EXPECT_EQ(manifest.sha256, c.sha256 ? digest : "") << text;
    }
}

TEST_F(UpdaterTest, HttpGetReturnsOnlyWholeBodiesWithinTheLimit) {
    Serve("body.bin", std::string(200000, 'z'));
    const std::wstring url = base + L"/body.bin";
    EXPECT_EQ(HttpGet(url, 200000).size(), 200000u);
    EXPECT_EQ(HttpGet(url, 199999), "");
    EXPECT_EQ(HttpGet(base + L"/missing.bin", 1000), "") << "a 404 is a failure";
    EXPECT_EQ(HttpGet(L"not a url", 1000), "");
    EXPECT_EQ(HttpGet(L"https://127.0.0.1:1/version.json", 1000), "") << "nothing listens there";
}

TEST_F(UpdaterTest, NoNewerBuildIsLatestAndRemovesAStaleSetup) {
    for (const char* build : {"7", "6", "0", "000000007"}) {
        MakeReady();
        ASSERT_TRUE(Exists(SetupFilePath()));
        ServeManifest(Manifest(build, Url("/setup.exe"), fixtureDigest));
        EXPECT_EQ(CheckForUpdate(), L"latest") << build;
        EXPECT_FALSE(UpdateReady()) << build;
        EXPECT_FALSE(Exists(SetupFilePath())) << build;
    }
}

TEST_F(UpdaterTest, ANewerBuildIsDownloadedVerifiedAndReady) {
    const size_t downloads = Requests("/setup.exe").size();
    ServeManifest(Manifest("8", Url("/setup.exe"), fixtureDigest));
    EXPECT_EQ(CheckForUpdate(), L"ready");
    EXPECT_TRUE(UpdateReady());
    EXPECT_EQ(ReadBytes(SetupFilePath()), fixture);
    EXPECT_EQ(Requests("/setup.exe").size(), downloads + 1);

    // Already there with the right digest: not downloaded again.
    EXPECT_EQ(CheckForUpdate(), L"ready");
    EXPECT_EQ(Requests("/setup.exe").size(), downloads + 1);
}

TEST_F(UpdaterTest, FailedChecksAnswerEmpty) {
    std::string oversizedManifest = Manifest("8", Url("/setup.exe"), fixtureDigest);
    oversizedManifest += std::string(1001 - oversizedManifest.size(), ' ');
    std::string upper = fixtureDigest;
    for (char& c : upper)
        c = static_cast<char>(toupper(c));
    const std::string otherDigest = Sha256Hex("other bytes");
    Serve("big.bin", std::string(52428801, 'x'));
    const struct {
        const char* name;
        std::string manifest; // empty: no manifest file at all
        bool stillReady;      // the earlier verified setup is still offered
    } cases[] = {
        {"ten-digit build", Manifest("1234567890", Url("/setup.exe"), fixtureDigest), true},
        {"upper-case digest", Manifest("8", Url("/setup.exe"), upper), true},
        {"manifest over 1000 bytes", oversizedManifest, true},
        {"no url", "{\"build\": 8, \"sha256\": \"" + fixtureDigest + "\"}", true},
        {"no manifest", "", true},
        {"download over 50 MiB", Manifest("9", Url("/big.bin"), otherDigest), false},
        {"download with another digest", Manifest("9", Url("/setup.exe"), otherDigest), false},
        {"download missing", Manifest("9", Url("/nothing.exe"), otherDigest), false},
    };
    for (const auto& c : cases) {
        MakeReady();
        if (c.manifest.empty())
            DeleteFileW((served + L"\\version.json").c_str());
        else
            ServeManifest(c.manifest);
        EXPECT_EQ(CheckForUpdate(), L"") << c.name;
        EXPECT_EQ(UpdateReady(), c.stillReady) << c.name;
        // The earlier setup is never overwritten by a download that failed.
        EXPECT_EQ(ReadBytes(SetupFilePath()), fixture) << c.name;
    }

    // Starting with no setup: a wrong digest keeps no file.
    ServeManifest(Manifest("7", "x", fixtureDigest));
    ASSERT_EQ(CheckForUpdate(), L"latest");
    ServeManifest(Manifest("9", Url("/setup.exe"), otherDigest));
    EXPECT_EQ(CheckForUpdate(), L"");
    EXPECT_FALSE(Exists(SetupFilePath()));
    EXPECT_FALSE(UpdateReady());

    // Only an https manifest address is used: nothing is even asked.
    const size_t asked = Requests("/version.json").size();
    SetManifestAddress(L"http://127.0.0.1:" + CommandArgument(1) + L"/version.json");
    EXPECT_EQ(CheckForUpdate(), L"");
    EXPECT_EQ(Requests("/version.json").size(), asked);
}

// The setup's address must be https like the manifest's: a plain address is refused, even with
// a setup already here that matches the digest.
TEST_F(UpdaterTest, ASetupAddressThatIsNotHttpsIsRefused) {
    MakeReady();
    ServeManifest(Manifest("8", "http://127.0.0.1:" + Narrow(CommandArgument(1)) + "/setup.exe", fixtureDigest));
    EXPECT_EQ(CheckForUpdate(), L"");
    EXPECT_FALSE(UpdateReady()) << "an update named by a plain address was offered";
}

// A setup file already here is read with the download's limit: one larger than a download may be
// is never taken for the update, whatever its digest.
TEST_F(UpdaterTest, ASetupFileHereIsReadWithTheDownloadLimit) {
    const std::string big(52428801, 'x');
    Serve("big.bin", big);
    WriteBytes(SetupFilePath(), big);
    ServeManifest(Manifest("8", Url("/big.bin"), Sha256Hex(big)));
    EXPECT_EQ(CheckForUpdate(), L"");
    EXPECT_FALSE(UpdateReady());
}

TEST_F(UpdaterTest, InstallStartsOnlyTheVerifiedSetupWithTheSilentSwitches) {
    EXPECT_FALSE(InstallUpdate()) << "nothing is ready";

    // Changed on disk after the check: refused, and no longer offered.
    MakeReady();
    WriteBytes(SetupFilePath(), fixture + "x");
    EXPECT_FALSE(InstallUpdate());
    EXPECT_FALSE(UpdateReady());
    Sleep(500);
    EXPECT_FALSE(Exists(SetupFilePath() + L".cmdline")) << "a changed setup was started";

    MakeReady();
    ASSERT_TRUE(InstallUpdate());
    const std::wstring record = SetupFilePath() + L".cmdline";
    for (int i = 0; i < 200 && !Exists(record); ++i)
        Sleep(50);
    const std::string recorded = ReadBytes(record);
    const std::wstring commandLine(reinterpret_cast<const wchar_t*>(recorded.data()), recorded.size() / 2);
    EXPECT_EQ(commandLine, L"\"" + SetupFilePath() + L"\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP-");
    EXPECT_TRUE(UpdateReady()) << "a started setup stays the ready update";
}

TEST_F(UpdaterTest, AUserCheckDuringThePeriodicOneWaitsForIt) {
    ServeManifest(Manifest("8", Url("/slow/setup.exe"), fixtureDigest));
    std::wstring periodic, user;
    std::thread first([&] { periodic = CheckForUpdate(); });
    // The user's check starts while the first one downloads.
    for (int i = 0; i < 100 && Requests("/slow/setup.exe").empty(); ++i)
        Sleep(20);
    ASSERT_EQ(Requests("/slow/setup.exe").size(), 1u);
    std::thread second([&] { user = CheckForUpdate(); });
    first.join();
    second.join();
    EXPECT_EQ(periodic, L"ready");
    EXPECT_EQ(user, L"ready");
    const auto manifests = Requests("/version.json");
    const auto downloads = Requests("/slow/setup.exe");
    ASSERT_GE(manifests.size(), 2u);
    ASSERT_EQ(downloads.size(), 1u)
        << "the user's check found the verified download and did not fetch it again";
    const Request& userManifest = manifests.back();
    EXPECT_GT(userManifest.start, downloads[0].end) << "the two checks overlapped";
    std::printf("user check asked %.0f ms after the periodic download ended\n",
                (userManifest.start - downloads[0].end) * 1000);
}

TEST_F(UpdaterTest, TheUpdaterThreadChecksAtOnceAndTellsTheWindow) {
    ServeManifest(Manifest("8", Url("/setup.exe"), fixtureDigest));
    const HWND window = CreateWindowExW(0, L"STATIC", L"updater target", WS_POPUP, 0, 0, 1, 1, HWND_MESSAGE,
                                        nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    StartUpdaterThread(window);
    MSG message = {};
    bool told = false;
    for (int i = 0; i < 400 && !told; ++i) {
        told = PeekMessageW(&message, window, MSG_APPS_CHANGED, MSG_APPS_CHANGED, PM_REMOVE) != FALSE;
        if (!told)
            Sleep(25);
    }
    EXPECT_TRUE(told);
    EXPECT_TRUE(UpdateReady()) << "the window was told before the check was done";
    // The next check is a day away; the thread is left to end with the process.
}

} // namespace
} // namespace tarvex
