// The QML of the program and of its tests draws text only through TText,
// which draws it as plain text: a bare Text or Label would take a name or a
// device's reply that looks like markup for markup, draw it and fetch the
// images it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

TEST(TextElements, QmlDrawsTextOnlyThroughTheProgramsTextComponent) {
    const std::regex bare(R"((^|[^\w.])(Text|Label)\s*\{)");
    std::vector<std::string> found;
    int files = 0;
    // The tests' own windows too: they draw through the same components.
    for (const char* folder : {TARVO_SOURCE_DIR "/src", TARVO_SOURCE_DIR "/tests"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.path().extension() != ".qml" || entry.path().filename() == "TText.qml") continue;
            ++files;
            std::ifstream in(entry.path());
            int n = 0;
            for (std::string line; std::getline(in, line);) {
                ++n;
                const std::string code = line.substr(0, line.find("//"));
                if (std::regex_search(code, bare))
                    found.push_back(entry.path().lexically_relative(TARVO_SOURCE_DIR).string() + ":" +
                                    std::to_string(n));
            }
        }
    }
    EXPECT_GT(files, 0);
    EXPECT_TRUE(found.empty()) << "use TText for: " << ::testing::PrintToString(found);
}

}  // namespace
