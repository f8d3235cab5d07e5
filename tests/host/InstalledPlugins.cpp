// The install rule as a user or a packager runs it: `cmake --install` of this
// build into a temporary place puts both plug-ins and every bitmap of the
// editor in one folder of their own; a host loads each plug-in from there, it
// plays, and its editor paints the artwork it finds beside the installed copy.

#include "host/HostScreen.h"
#include "host/TestHost.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orvana::test::Capture;
using orvana::test::HostScreen;
using orvana::test::TempHome;
using orvana::test::TestHost;

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The section names of a 64-bit ELF file; empty when it is none.
std::set<std::string> sectionNames(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::string(reinterpret_cast<const char*>(header.e_ident), SELFMAG) != ELFMAG ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx >= header.e_shnum)
        return {};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    in.seekg(static_cast<std::streamoff>(header.e_shoff));
    if (!in.read(reinterpret_cast<char*>(sections.data()),
                 static_cast<std::streamsize>(sections.size() * sizeof(Elf64_Shdr))))
        return {};
    const Elf64_Shdr& nameTable = sections[header.e_shstrndx];
    std::string names(nameTable.sh_size, '\0');
    in.seekg(static_cast<std::streamoff>(nameTable.sh_offset));
    if (!in.read(names.data(), static_cast<std::streamsize>(names.size())))
        return {};
    std::set<std::string> result;
    for (const Elf64_Shdr& section : sections)
        if (section.sh_name < names.size())
            result.insert(names.c_str() + section.sh_name);
    return result;
}

// One install per test program: DESTDIR keeps even an absolute ORVANA_VST_DIR
// inside the temporary folder. HOME points at a fresh folder meanwhile, which
// must stay empty: installing never touches the data folder.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (fs::temp_directory_path() / "orvana-install-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        TempHome home;
        const fs::path log = root / "install.log";
        const std::string command = "env DESTDIR=" + quoted(root.string()) + " " + quoted(ORVANA_CMAKE_COMMAND) +
                                    " --install " + quoted(ORVANA_BUILD_DIR) + " --prefix /prefix > " +
                                    quoted(log.string()) + " 2>&1";
        installResult = std::system(command.c_str());
        homeLeftEmpty = fs::is_empty(home.path());
        folder = root / fs::path(ORVANA_INSTALLED_FOLDER).relative_path();
        installLog = readFile(log);
        fs::remove(log);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void SetUp() override
    {
        ASSERT_EQ(installResult, 0) << installLog;
        ASSERT_TRUE(fs::is_directory(folder)) << folder << " not made; " << installLog;
    }

    static inline fs::path root;
    static inline fs::path folder;
    static inline int installResult = -1;
    static inline bool homeLeftEmpty = false;
    static inline std::string installLog;
};

TEST_F(Installed, TheFolderHoldsBothPluginsAndEveryBitmapTheBuildDrewAndNothingElse)
{
    EXPECT_TRUE(homeLeftEmpty);
    std::set<std::string> expected{"orvana2.so", "orvana2-multi.so"};
    for (const auto& entry : fs::directory_iterator(ORVANA_ARTWORK_DIR)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind("bmp", 0) == 0 && entry.path().extension() == ".png")
            expected.insert(name);
    }
    ASSERT_GT(expected.size(), 100u);  // the build drew the artwork

    std::set<std::string> installed;
    for (const auto& entry : fs::directory_iterator(folder)) {
        installed.insert(entry.path().filename().string());
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    }
    EXPECT_EQ(installed, expected);
    // Bitmaps are copied as drawn.
    EXPECT_EQ(readFile(folder / "bmp01003.png"), readFile(fs::path(ORVANA_ARTWORK_DIR) / "bmp01003.png"));
}

// Installed stripped; the build tree's copies keep their debug info.
TEST_F(Installed, ThePluginsAreStrippedAndTheBuildKeepsTheirDebugInfo)
{
    for (const char* file : {"orvana2.so", "orvana2-multi.so"}) {
        const std::set<std::string> installed = sectionNames(folder / file);
        ASSERT_EQ(installed.count(".dynsym"), 1u) << file << " not read as a plug-in module";
        EXPECT_EQ(installed.count(".debug_info"), 0u) << file;
        EXPECT_EQ(installed.count(".symtab"), 0u) << file;
        if (ORVANA_BUILD_HAS_DEBUG_INFO)
            EXPECT_EQ(sectionNames(fs::path(ORVANA_ARTWORK_DIR) / file).count(".debug_info"), 1u) << file;
    }
}

struct Deliverable {
    const char* file;
    int outputs;
};

void PrintTo(const Deliverable& d, std::ostream* os)
{
    *os << d.file;
}

class InstalledPlugin : public Installed, public ::testing::WithParamInterface<Deliverable> {
protected:
    void SetUp() override
    {
        Installed::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        path = (folder / GetParam().file).string();
        ASSERT_TRUE(host.load(path)) << host.error();
        host.start();
    }

    TempHome home;
    std::string path;
    TestHost host;
};

TEST_P(InstalledPlugin, LoadsAsAnInstrumentAndPlaysANote)
{
    EXPECT_EQ(host.effect()->numOutputs, GetParam().outputs);
    EXPECT_NE(host.effect()->flags & effFlagsIsSynth, 0);
    const auto out = host.render(22050, {orvana::test::midiNoteOn(0, 60), orvana::test::midiNoteOff(11025, 60)});
    EXPECT_GT(TestHost::peak(out[0]) + TestHost::peak(out[1]), 0.01f);
}

// The multi page with the flap closed: bitmap 1003 shows around the widgets
// in every band of the panel, over more than half of the window below the
// toolbar. Without the bitmaps beside the installed copy nothing of it shows.
TEST_P(InstalledPlugin, ItsEditorPaintsTheInstalledArtwork)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";
    HostScreen screen;
    ASSERT_TRUE(screen.connected());
    ASSERT_TRUE(host.openEditor());
    host.effect()->setParameter(host.effect(), 2088, 0.0f);  // modulation flap closed
    host.effect()->setParameter(host.effect(), 2089, 0.0f);  // multi mode

    const Capture background = Capture::readPng((fs::path(ORVANA_ARTWORK_DIR) / "bmp01003.png").string());
    ASSERT_EQ(background.width, 1008);
    auto matchingShare = [&](const Capture& shot) {
        long same = 0, all = 0;
        for (int y = 21; y < shot.height && y < background.height; ++y)
            for (int x = 0; x < shot.width && x < background.width; ++x, ++all) {
                const std::uint32_t a = shot.at(x, y), b = background.at(x, y);
                bool near = true;
                for (int shift : {0, 8, 16})
                    near = near && std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) <= 2;
                same += near;
            }
        return all == 0 ? 0.0 : double(same) / double(all);
    };
    Capture shot;
    bool shown = false;
    for (int i = 0; i < 500 && !shown; ++i) {  // about ten seconds
        host.idleEditor();
        shot = screen.capture(host.editorWindow());
        shown = shot.width == 1008 && matchingShare(shot) > 0.5;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!shown)
        shot.keep(std::string("installed-editor-") + GetParam().file);
    EXPECT_TRUE(shown) << "share of the background shown: " << matchingShare(shot);
    host.closeEditor();
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, InstalledPlugin,
                         ::testing::Values(Deliverable{"orvana2.so", 2}, Deliverable{"orvana2-multi.so", 10}));

}  // namespace
