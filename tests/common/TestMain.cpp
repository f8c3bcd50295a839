// The main of every test binary: the package is initialized around the whole run, as a
// host's run time does it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "common/TestText.h"
#include "package/Package.h"

namespace {
class PackageEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Initialize(); }
    void TearDown() override { Finalize(); }
};
}  // namespace

TTempDir::TTempDir() {
    std::random_device rd;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "zv";
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    path_ =
        std::filesystem::temp_directory_path() / ("zvtest-" + name + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TTempDir::~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PackageEnvironment);
    return RUN_ALL_TESTS();
}
