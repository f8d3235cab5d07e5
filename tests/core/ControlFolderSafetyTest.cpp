// The control folder through an instance's life when it holds two files that
// claim one configuration id, or a file without a usable name: the
// configuration the musician had keeps its file, name and id; the newcomer is
// listed under its own file's name with a free id and written only once it is
// changed; nothing else is written.

#include "OrvanaTestRig.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "core/ParamIds.h"

namespace orvana::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr const char* kProperties = "configurations.props";

// The parameters the configurations drive.
constexpr int kFilterAttack = hostSlotId(0, kHostVcfAttack);
constexpr int kAmplifierDecay2 = hostSlotId(0, kHostChannel2 + kHostVcaDecay);

class ControlFolderSafety : public OrvanaFixture {
protected:
    fs::path folder() const { return fs::path(home.dataFolder()) / "control"; }
    juce::File fileIn(const std::string& name) const { return juce::File((folder() / name).string()); }

    // Live (id 3, cc 7 drives the filter attack of slot 1) and Pads (id 0), with the
    // given default.
    void usualConfigurations(const std::string& defaultName) const
    {
        fs::create_directories(folder());
        ControlMap live(3, "Live");
        live.addEntry(Type::cc, 7, kFilterAttack);
        live.save(fileIn("Live.xml"));
        ControlMap(0, "Pads").save(fileIn("Pads.xml"));
        std::ofstream(folder() / kProperties) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                 "<PROPERTIES><VALUE name=\"default\" val=\""
                                              << defaultName << "\"/></PROPERTIES>\n";
    }

    // A copy of Live (cc 9 driving the channel II amplifier decay besides) under another file
    // name, carrying the name inside.
    void newcomer(const std::string& file, const std::string& inside) const
    {
        ControlMap copy(3, inside);
        copy.addEntry(Type::cc, 7, kFilterAttack);
        copy.addEntry(Type::cc, 9, kAmplifierDecay2);
        copy.save(fileIn(file));
    }

    // Every file of the folder with its bytes; the properties file, which the
    // last instance rewrites, only by the default it names.
    Files files() const
    {
        Files found;
        for (const auto& item : fs::directory_iterator(folder())) {
            std::ifstream in(item.path(), std::ios::binary);
            found[item.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        if (found.count(kProperties) != 0) {
            const std::string& text = found[kProperties];
            const size_t at = text.find("name=\"default\" val=\"");
            found[kProperties] = at == std::string::npos ? "no default" : text.substr(at, text.find('"', at + 20) - at);
        }
        return found;
    }
};

struct TwinCase {
    const char* name;
    const char* file;    // the newcomer
    const char* inside;  // the name its file carries
    const char* defaultName;
};

class TwinConfiguration : public ControlFolderSafety, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(TwinConfiguration, TheOneTheMusicianHadKeepsItsFileNameAndId)
{
    const TwinCase& c = GetParam();
    usualConfigurations(c.defaultName);
    newcomer(c.file, c.inside);
    const Files before = files();

    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    ControlMapClient& client = o->getControlMapClient();
    client.load(3);  // as a song that names configuration 3 does
    ASSERT_NE(client.getCurrent(), nullptr);
    EXPECT_EQ(client.getCurrent()->getName(), "Live");
    EXPECT_EQ(client.getControlId(kAmplifierDecay2), -1) << "the newcomer's table under Live's id";
    const juce::String twin = juce::String(c.file).dropLastCharacters(4);
    client.load(twin);
    EXPECT_EQ(client.getCurrent()->getName(), twin);
    EXPECT_EQ(client.getControlId(kAmplifierDecay2), 9);
    EXPECT_NE(client.getCurrentId(), 3);
    EXPECT_NE(client.getCurrentId(), 0);
    destroy(o);

    EXPECT_EQ(files(), before);
}

// The newcomer sorts after Live, differs only in case, sorts before it, or
// even carries its own name: Live, which songs name by its id, keeps it.
const TwinCase kTwinCases[] = {
    {"CopyUnderAnotherName", "Live2.xml", "Live", "Pads"},
    {"CopyDifferingInCase", "live.xml", "Live", "Pads"},
    {"CopySortingFirst", "Copy of Live.xml", "Live", "Pads"},
    {"OwnNameSortingFirstBesideTheDefault", "Alpha.xml", "Alpha", "Live"},
};

INSTANTIATE_TEST_SUITE_P(ControlFolderSafety, TwinConfiguration, ::testing::ValuesIn(kTwinCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Once the musician changes the newcomer, it is written under its own name
// with the id it was given; Live stays as it was.
TEST_F(ControlFolderSafety, ANewcomerIsWrittenUnderItsOwnNameOnceChanged)
{
    usualConfigurations("Pads");
    newcomer("Live2.xml", "Live");
    const Files before = files();

    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    ControlMapClient& client = o->getControlMapClient();
    client.load("Live2");
    const int id = client.getCurrentId();
    EXPECT_EQ(o->assignControl(Type::cc, 10, kIdGeneralLevel), 0);
    destroy(o);

    const Files after = files();
    EXPECT_EQ(after.at("Live.xml"), before.at("Live.xml"));
    EXPECT_EQ(after.at("Pads.xml"), before.at("Pads.xml"));
    EXPECT_EQ(after.size(), before.size());
    ControlMap saved(-1, "");
    saved.load(fileIn("Live2.xml"));
    EXPECT_EQ(saved.getName(), "Live2");
    EXPECT_EQ(saved.getId(), id);
    EXPECT_EQ(saved.getControlId(kIdGeneralLevel), 10);
    EXPECT_EQ(saved.getControlId(kAmplifierDecay2), 9);
}

// A file ".xml" names no configuration: it is not listed, and nothing is
// written for it, even when it holds a copy of Live.
TEST_F(ControlFolderSafety, AFileWithoutANameIsNeitherListedNorWritten)
{
    usualConfigurations("Pads");
    newcomer(".xml", "Live");
    const Files before = files();

    Orvana* o = create();
    ASSERT_NE(o, nullptr);
    ControlMapClient& client = o->getControlMapClient();
    EXPECT_EQ(client.getConfigNames(), juce::StringArray({"Live", "Pads"}));
    client.load(3);
    EXPECT_EQ(client.getCurrent()->getName(), "Live");
    destroy(o);

    EXPECT_EQ(files(), before);
}

}  // namespace
}  // namespace orvana::test
