#pragma once
// A redirected root folder with an empty udev rules folder and a copy of the
// shipped package folder, private to each test. HORASERIAL_ROOT points at the
// root, so nothing outside it is ever touched; no udevadm runs unless a test
// names a fake one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace horalog::driverinst::test {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file);
void writeFile(const fs::path& file, const std::string& text);

class HoraserialFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Name → content of every entry in the rules folder (folders and links
    // show as "<folder>" and "<link>").
    std::map<std::string, std::string> rulesFolderEntries() const;
    fs::path installedRule() const { return m_rules / "70-horalog-usb.rules"; }
    std::string shippedRule() const;

    // A fake udevadm that logs its arguments to udevadm.log and exits with 1
    // when its first argument is failOn.
    fs::path fakeUdevadm(const std::string& failOn = {});
    std::string udevadmLog() const;

    struct ChildResult {
        int answer = -1;
        std::string message;
    };
    // Runs step in a child process (whose limits and user a test may change
    // without harming the others) and hands back its answer and message.
    static ChildResult inChild(const std::function<void()>& prepare, const std::function<int()>& step);

    fs::path m_base;
    fs::path m_root;
    fs::path m_rules;
    fs::path m_package;
};

} // namespace horalog::driverinst::test
