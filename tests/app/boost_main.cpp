// The boost installer's tests. Like the real program, this program also answers the verbs the
// installer starts elevated ("--install", "--uninstall", "--update"): its tests run copies of it
// as the program that elevation starts.
// Test arguments: the built program's bin folder, a DLL of another company, the file holder.
#include "app/library/boost_verbs.h"
#include "boost_test_support.h"

#include <shellapi.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const std::vector<std::wstring> arguments = tarvex::test::WideArguments();
    if (arguments.size() >= 2 &&
        (arguments[1] == L"--install" || arguments[1] == L"--uninstall" || arguments[1] == L"--update"))
        return tarvex::RunBoostVerb(arguments);

    testing::InitGoogleTest(&argc, argv);
    tarvex::test::KeepTestFiles(argc, argv);
    if (tarvex::test::testFiles.size() != 3) {
        fprintf(stderr, "usage: library_boost_test BUILT_BIN FOREIGN_DLL FILE_HOLDER\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
