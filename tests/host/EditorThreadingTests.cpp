// Both deliverables' editors in the test host's X11 window, driven as Linux
// hosts drive them: idled from the thread that made the instance (MusE), from
// another thread (Ardour), opened, idled and closed on a second thread, never
// idled at all, two instances idled from two threads, opened and closed again
// and again; an audio thread renders the whole time. Then X servers with no
// window manager and hosts that keep Xlib's default error handler.

#include "host/HostedEditor.h"

#include "core/ParamIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros.
#include <X11/Xlib.h>

namespace {

using orvana::test::Area;
using orvana::test::Capture;
using orvana::test::channelsWithin;
using orvana::test::crop;
using orvana::test::HostScreen;
using orvana::test::HostSettings;
using orvana::test::IdleThread;
using orvana::test::TempHome;
using orvana::test::TestHost;

// How a host drives the editor.
enum class Model {
    idleFromCreator,    // open, idle and close on the thread that made the instance
    idleFromOther,      // open and close there, idle from a second thread
    allOnSecondThread,  // open, idle and close on a second thread
    neverIdle,          // open and close, never an idle
};

const char* modelName(Model model)
{
    switch (model) {
    case Model::idleFromCreator:
        return "IdleFromCreator";
    case Model::idleFromOther:
        return "IdleFromOtherThread";
    case Model::allOnSecondThread:
        return "AllOnSecondThread";
    case Model::neverIdle:
        return "NeverIdle";
    }
    return "?";
}

const char* deliverableName(const std::string& file)
{
    return file == "orvana2.so" ? "Stereo" : "TenOutputs";
}

// Cycles of the open-and-close tests: fewer in the sanitizer trees.
int editorCycles()
{
    const char* text = std::getenv("ORVANA_EDITOR_CYCLES");
    const int cycles = text != nullptr ? std::atoi(text) : 20;
    return std::max(1, cycles);
}

// Where the editor's window shows the main background, as the first page
// opens with the flap closed, the multi page and no value pop-ups.
const std::vector<Area> kDrawnOver = {{0, 0, 1008, 21},   {22, 155, 294, 333},   {0, 21, 1008, 149},
                                      {0, 149, 290, 333}, {290, 149, 1008, 333}, {0, 333, 1008, 608}};
// Part 1's portamento switch (18 x 18 at (332, 46) of the multi panel, under
// the 21-pixel toolbar) and its parameter, a key of the on-screen keyboard and
// the toolbar's "Sound MAP" button.
const Area kSwitch{332, 67, 350, 85};
constexpr VstInt32 kSwitchParameter = kIdPartPortamento;
constexpr int kKeyX = 260, kKeyY = 570;
constexpr int kSoundMapX = 831, kSoundMapY = 12;

long backgroundMismatches(const Capture& shot, const Capture& background)
{
    if (shot.width != 1008 || shot.height != 608 || background.width < 1008 || background.height < 608)
        return -1;
    long count = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const bool over = std::any_of(kDrawnOver.begin(), kDrawnOver.end(),
                                          [&](const Area& area) { return area.holds(x, y); });
            if (!over && !channelsWithin(shot.at(x, y), background.at(x, y), 2))
                ++count;
        }
    return count;
}

// Renders blocks of 256 frames on its own thread, at about real time, from
// construction to destruction, and keeps the loudest sample since a reset.
class AudioThread {
public:
    explicit AudioThread(TestHost& host) : host(host), thread([this] { run(); }) {}
    ~AudioThread()
    {
        stopping = true;
        thread.join();
    }

    // Resets, then waits for blocks blocks; their loudest sample.
    float loudestOfNext(int blocks)
    {
        loudest.store(0.0f);
        const long start = rendered.load();
        while (rendered.load() < start + blocks)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return loudest.load();
    }
    long blocks() const { return rendered.load(); }

private:
    void run()
    {
        while (!stopping) {
            host.processBlock(256);
            float peak = 0.0f;
            for (const auto& channel : host.blockOutputs())
                peak = std::max(peak, TestHost::peak(channel));
            float seen = loudest.load();
            while (peak > seen && !loudest.compare_exchange_weak(seen, peak)) {
            }
            ++rendered;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }

    TestHost& host;
    std::atomic<bool> stopping{false};
    std::atomic<float> loudest{0.0f};
    std::atomic<long> rendered{0};
    std::thread thread;
};

// Ends the process with a message when a test hangs (a deadlock would
// otherwise hold the sanitizer runs, which have no time limit).
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : thread([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!done.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished; })) {
                  std::fprintf(stderr, "the editor test hangs: deadlock?\n");
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

// One hosted editor and what the checks need. idle() is what the waiting
// thread does between two looks: an idle when it is the host's idling thread.
struct Session {
    TestHost& host;
    HostScreen& screen;
    AudioThread& audio;
    const Capture& background;
    std::function<void()> idle;

    // Waits, idling or not, up to about fifteen seconds (sanitizers are slow).
    bool waitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 750; ++i) {
            if (idle)
                idle();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    Capture shot() { return screen.capture(host.editorWindow()); }

    // The first page with the flap closed and no value pop-ups, as the checks expect it.
    void setUpPage()
    {
        host.effect()->setParameter(host.effect(), kIdCordsEnabled, 0.0f);
        host.effect()->setParameter(host.effect(), kIdMultiMode, 0.0f);
        host.effect()->setParameter(host.effect(), kIdPopupClic, 1.0f);
    }

    void expectArtwork(const std::string& what)
    {
        Capture last;
        const bool painted = waitFor([&] {
            last = shot();
            return backgroundMismatches(last, background) == 0;
        });
        if (!painted)
            last.keep("threads-" + what);
        EXPECT_TRUE(painted) << what << ": " << backgroundMismatches(last, background)
                             << " pixels differ from the artwork";
    }

    void expectSwitchClick(const std::string& what)
    {
        Capture before;
        ASSERT_TRUE(waitFor([&] {
            before = crop(shot(), kSwitch);
            return !before.empty();
        }));
        const float valueBefore = host.effect()->getParameter(host.effect(), kSwitchParameter);
        // Not a host parameter: the plug-in sets it, and the host reads it back.
        // One click: a lost click is a fault to find, never one to repeat.
        const auto changed = [&] {
            return host.effect()->getParameter(host.effect(), kSwitchParameter) != valueBefore;
        };
        screen.click(host.editorWindow(), (kSwitch.left + kSwitch.right) / 2, (kSwitch.top + kSwitch.bottom) / 2);
        const bool taken = waitFor(changed);
        EXPECT_TRUE(taken) << what << ": the click did not change the switch's parameter";
        Capture after;
        EXPECT_TRUE(waitFor([&] {
            after = crop(shot(), kSwitch);
            return !after.empty() && after.pixels != before.pixels;
        })) << what
            << ": the switch was not drawn again";
    }

    void expectKeyboardSounds(const std::string& what)
    {
        // Whatever rings from the start or an earlier note first.
        ASSERT_TRUE(waitFor([&] { return audio.loudestOfNext(8) < 1e-4f; })) << what << ": never quiet";
        int x = 0, y = 0;
        ASSERT_TRUE(screen.toScreen(host.editorWindow(), kKeyX, kKeyY, x, y));
        screen.moveTo(x, y);
        screen.press();
        EXPECT_TRUE(waitFor([&] { return audio.loudestOfNext(1) > 1e-3f; })) << what << ": the key is not heard";
        screen.release();
        EXPECT_TRUE(waitFor([&] { return audio.loudestOfNext(8) < 1e-4f; })) << what << ": the key still sounds";
    }

    void openSoundMap(const std::string& what)
    {
        screen.click(host.editorWindow(), kSoundMapX, kSoundMapY);
        const bool shown = waitFor([&] { return screen.findTopLevel("Sound MAP").viewable; });
        if (!shown)
            screen.captureScreen().keep("threads-no-sound-map");
        EXPECT_TRUE(shown) << what << ": no Sound MAP window";
    }

    // effEditClose leaves nothing in the host's window and no "Sound MAP";
    // then the host destroys its window.
    void expectCleanClose(const std::string& what)
    {
        const unsigned long window = host.editorWindow();
        host.dispatch(effEditClose);
        EXPECT_EQ(screen.childCount(window), 0) << what << ": the editor stays in the host's window";
        EXPECT_EQ(screen.findTopLevel("Sound MAP").id, 0u) << what << ": the Sound MAP outlived the editor";
        host.closeEditor();
    }
};

class EditorThreadsTest : public ::testing::Test {
protected:
    void load(TestHost& host, const std::string& file)
    {
        const std::string path = pluginModulePath(file);
        if (path.empty())
            GTEST_SKIP() << file << " is not part of this build";
        ASSERT_TRUE(host.load(path)) << host.error();
        host.start();
        if (background.empty())
            background = Capture::readPng(path.substr(0, path.rfind('/')) + "/bmp01003.png");
        ASSERT_EQ(background.width, 1008);
    }

    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";
        ASSERT_TRUE(screen.connected());
    }

    // Runs body on a second thread, or here.
    static void run(bool onSecondThread, const std::function<void()>& body)
    {
        if (!onSecondThread) {
            body();
            return;
        }
        std::thread second(body);
        second.join();
    }

    TempHome home;
    HostScreen screen;
    Capture background;
    Watchdog watchdog{300};
};

class HostThreads : public EditorThreadsTest, public ::testing::WithParamInterface<std::tuple<const char*, Model>> {
protected:
    std::string file() const { return std::get<0>(GetParam()); }
    Model model() const { return std::get<1>(GetParam()); }

    // Opens, runs checks and closes the way the model says, the audio
    // thread rendering meanwhile.
    void hosted(TestHost& host, AudioThread& audio, const std::function<void(Session&)>& checks)
    {
        const Model m = model();
        run(m == Model::allOnSecondThread, [&] {
            Session session{host, screen, audio, background, {}};
            ASSERT_TRUE(host.openEditor());
            session.setUpPage();
            std::unique_ptr<IdleThread> idler;
            if (m == Model::idleFromOther)
                idler = std::make_unique<IdleThread>(host);
            else if (m != Model::neverIdle)
                session.idle = [&host] { host.idleEditor(); };
            checks(session);
            idler.reset();
            session.expectCleanClose(modelName(m));
        });
    }
};

TEST_P(HostThreads, TheEditorPaintsAnswersASwitchPlaysTheKeyboardAndCloses)
{
    TestHost host;
    load(host, file());
    if (IsSkipped() || HasFatalFailure())
        return;
    AudioThread audio(host);
    hosted(host, audio, [](Session& session) {
        session.expectArtwork("open");
        session.expectSwitchClick("switch");
        session.expectKeyboardSounds("keyboard");
    });
    EXPECT_GT(audio.blocks(), 0);
}

// A click that reaches the editor before anything has idled it (the window
// shows from the open on) meets the switch, not a page still being built.
TEST_P(HostThreads, AClickAtOnceAfterTheOpenReachesTheSwitch)
{
    TestHost host;
    load(host, file());
    if (IsSkipped() || HasFatalFailure())
        return;
    AudioThread audio(host);
    for (int round = 0; round < 5 && !HasFailure(); ++round)
        hosted(host, audio, [&](Session& session) { session.expectSwitchClick("round " + std::to_string(round)); });
}

TEST_P(HostThreads, TheEditorOpensAndClosesAgainAndAgainWithTheSoundMapOpenInSome)
{
    TestHost host;
    load(host, file());
    if (IsSkipped() || HasFatalFailure())
        return;
    AudioThread audio(host);
    const int cycles = editorCycles();
    for (int cycle = 0; cycle < cycles && !HasFailure(); ++cycle) {
        const std::string what = "cycle " + std::to_string(cycle);
        hosted(host, audio, [&](Session& session) {
            session.expectArtwork(what);
            if (cycle % 4 == 1)
                session.openSoundMap(what);
            if (cycle == cycles - 1) {
                // The "Sound MAP" opens over the editor's switch and keys: as a
                // musician would, bring the editor's window back to the front
                // (no window manager does it here). With fewer cycles the last
                // one is one with the map open.
                screen.raise(host.editorWindow());
                session.expectSwitchClick(what);
                session.expectKeyboardSounds(what);
            }
        });
    }
}

INSTANTIATE_TEST_SUITE_P(EditorThreads, HostThreads,
                         ::testing::Combine(::testing::Values("orvana2.so", "orvana2-multi.so"),
                                            ::testing::Values(Model::idleFromCreator, Model::idleFromOther,
                                                              Model::allOnSecondThread, Model::neverIdle)),
                         [](const auto& info) {
                             return std::string(deliverableName(std::get<0>(info.param))) + "_" +
                                    modelName(std::get<1>(info.param));
                         });

// Two instances of one deliverable with their editors open at once, each
// idled from its own thread, one above the other on the screen.
class TwoInstances : public EditorThreadsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TwoInstances, BothEditorsPaintAnswerAndPlayWhileIdledFromTwoThreads)
{
    HostSettings lower;
    lower.editorY = 416;
    TestHost first, second(lower);
    load(first, GetParam());
    load(second, GetParam());
    if (IsSkipped() || HasFatalFailure())
        return;
    AudioThread firstAudio(first), secondAudio(second);
    ASSERT_TRUE(first.openEditor());
    ASSERT_TRUE(second.openEditor());
    Session sessions[2] = {{first, screen, firstAudio, background, {}}, {second, screen, secondAudio, background, {}}};
    for (Session& session : sessions)
        session.setUpPage();
    {
        IdleThread firstIdler(first), secondIdler(second);
        for (int i = 0; i < 2; ++i) {
            const std::string what = i == 0 ? "first" : "second";
            // They overlap: the one checked goes on top.
            screen.raise(sessions[i].host.editorWindow());
            sessions[i].expectArtwork(what);
            sessions[i].expectSwitchClick(what);
            sessions[i].expectKeyboardSounds(what);
        }
        EXPECT_GT(firstIdler.idles(), 0);
        EXPECT_GT(secondIdler.idles(), 0);
    }
    sessions[0].expectCleanClose("first");
    sessions[1].expectCleanClose("second");
}

INSTANTIATE_TEST_SUITE_P(EditorThreads, TwoInstances, ::testing::Values("orvana2.so", "orvana2-multi.so"),
                         [](const auto& info) { return std::string(deliverableName(info.param)); });

// ---- X servers with no window manager, hosts with Xlib's default error handler ----

// An Xvfb of the test's own: no window manager has ever run there and no
// client has made the window-manager atoms. It admits only clients that hold
// its cookie, from an authority file of its own: taking the lowest free
// display number, it is often ":0", where every client started without a
// display (a headless test of another run, JUCE's and the plug-in's fallback)
// connects and would make those atoms.
class OwnXServer {
public:
    OwnXServer()
    {
        char path[] = "/tmp/orvana-xauth-XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0)
            return;
        ::close(fd);
        authority = path;
        const std::string cookie = randomCookie();
        // The server reads every cookie of the file, whatever display it names.
        if (cookie.empty() || !xauth({"add", ":0", ".", cookie}))
            return;
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return;
        const std::string fdText = std::to_string(pipeEnds[1]);
        pid = ::fork();
        if (pid == 0) {
            ::close(pipeEnds[0]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-auth", authority.c_str(), "-screen", "0",
                     "1280x1024x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        // The server writes its display number once it listens.
        char digits[16] = {};
        std::size_t length = 0;
        while (length + 1 < sizeof(digits)) {
            const ssize_t got = ::read(pipeEnds[0], digits + length, 1);
            if (got <= 0 || digits[length] == '\n')
                break;
            ++length;
        }
        ::close(pipeEnds[0]);
        digits[length] = 0;
        // The test's clients find the cookie under the display's own number.
        if (length > 0 && xauth({"add", std::string(":") + digits, ".", cookie}))
            name = std::string(":") + digits;
    }
    ~OwnXServer()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (!authority.empty())
            ::unlink(authority.c_str());
    }
    const std::string& display() const { return name; }
    // The authority file holding the cookie (XAUTHORITY for the test's clients).
    const std::string& authorityFile() const { return authority; }

private:
    static std::string randomCookie()
    {
        unsigned char bytes[16] = {};
        const int fd = ::open("/dev/urandom", O_RDONLY);
        const bool read = fd >= 0 && ::read(fd, bytes, sizeof(bytes)) == static_cast<ssize_t>(sizeof(bytes));
        if (fd >= 0)
            ::close(fd);
        if (!read)
            return "";
        std::string hex;
        for (unsigned char b : bytes) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        return hex;
    }
    bool xauth(const std::vector<std::string>& arguments) const
    {
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<const char*> argv = {"xauth", "-q", "-f", authority.c_str()};
            for (const std::string& argument : arguments)
                argv.push_back(argument.c_str());
            argv.push_back(nullptr);
            ::execvp("xauth", const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    pid_t pid = -1;
    std::string name;
    std::string authority;
};

enum class BareCase { paintsAndCloses, hostDestroysItsWindowFirst };

// In a fresh process (the death test's child): a host that keeps Xlib's
// default error handler, on the bare server. Exits 0 when all went well; an
// X error reaching the default handler ends it with 1.
[[noreturn]] void hostOnBareServer(const std::string& display, const std::string& authority, const std::string& file,
                                   BareCase what)
{
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("XAUTHORITY", authority.c_str(), 1);
    {
        Display* probe = XOpenDisplay(nullptr);
        if (probe == nullptr)
            std::_Exit(10);
        const bool bare = XInternAtom(probe, "WM_PROTOCOLS", True) == None;
        XCloseDisplay(probe);
        if (!bare)
            std::_Exit(11);
    }
    TempHome home;
    HostSettings settings;
    TestHost host(settings);
    const std::string path = pluginModulePath(file);
    if (!host.load(path))
        std::_Exit(12);
    host.start();
    const Capture background = Capture::readPng(path.substr(0, path.rfind('/')) + "/bmp01003.png");
    if (!host.openEditor())
        std::_Exit(13);
    HostScreen screen;
    for (VstInt32 id : {kIdCordsEnabled, kIdMultiMode})
        host.effect()->setParameter(host.effect(), id, 0.0f);
    host.effect()->setParameter(host.effect(), kIdPopupClic, 1.0f);
    bool painted = false;
    for (int i = 0; i < 750 && !painted; ++i) {
        host.idleEditor();
        painted = backgroundMismatches(screen.capture(host.editorWindow()), background) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!painted)
        std::_Exit(14);
    if (what == BareCase::paintsAndCloses) {
        host.closeEditor();
        host.close();
        std::_Exit(0);
    }
    // The host's window goes with the editor still in it; the editor is idled
    // and closed after, then the instance goes.
    auto* hostDisplay = static_cast<Display*>(host.xDisplay());
    XDestroyWindow(hostDisplay, static_cast<Window>(host.editorWindow()));
    XSync(hostDisplay, False);
    host.idleEditor(20);
    host.dispatch(effEditClose);
    host.dispatch(effEditIdle);
    host.dispatch(effMainsChanged, 0, 0);
    host.dispatch(effClose);
    // The test host would destroy its window a second time.
    std::_Exit(0);
}

class BareXServer : public ::testing::TestWithParam<std::tuple<const char*, BareCase>> {};

TEST_P(BareXServer, TheEditorWorksAndNoErrorOfItsWindowsEndsTheHost)
{
    const std::string file = std::get<0>(GetParam());
    if (pluginModulePath(file).empty())
        GTEST_SKIP() << file << " is not part of this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this test again: it finds the server made here.
    const char* given = std::getenv("ORVANA_BARE_DISPLAY");
    const char* givenAuthority = std::getenv("ORVANA_BARE_XAUTHORITY");
    std::unique_ptr<OwnXServer> server;
    std::string display = given != nullptr ? given : "";
    std::string authority = givenAuthority != nullptr ? givenAuthority : "";
    if (given == nullptr) {
        server = std::make_unique<OwnXServer>();
        display = server->display();
        authority = server->authorityFile();
        if (display.empty())
            GTEST_SKIP() << "cannot start an Xvfb of its own";
        ::setenv("ORVANA_BARE_DISPLAY", display.c_str(), 1);
        ::setenv("ORVANA_BARE_XAUTHORITY", authority.c_str(), 1);
    }
    EXPECT_EXIT(hostOnBareServer(display, authority, file, std::get<1>(GetParam())), ::testing::ExitedWithCode(0), "");
    if (server == nullptr)
        return;
    ::unsetenv("ORVANA_BARE_DISPLAY");
    ::unsetenv("ORVANA_BARE_XAUTHORITY");
    // A client without the cookie is turned away.
    const char* kept = std::getenv("XAUTHORITY");
    const std::string keptAuthority = kept != nullptr ? kept : "";
    ::setenv("XAUTHORITY", "/dev/null", 1);
    Display* stranger = XOpenDisplay(display.c_str());
    if (kept != nullptr)
        ::setenv("XAUTHORITY", keptAuthority.c_str(), 1);
    else
        ::unsetenv("XAUTHORITY");
    EXPECT_EQ(stranger, nullptr) << "the test's own server admits clients without its cookie";
    if (stranger != nullptr)
        XCloseDisplay(stranger);
}

INSTANTIATE_TEST_SUITE_P(EditorThreads, BareXServer,
                         ::testing::Combine(::testing::Values("orvana2.so", "orvana2-multi.so"),
                                            ::testing::Values(BareCase::paintsAndCloses,
                                                              BareCase::hostDestroysItsWindowFirst)),
                         [](const auto& info) {
                             return std::string(deliverableName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == BareCase::paintsAndCloses
                                         ? "_PaintsAndCloses"
                                         : "_HostDestroysItsWindowFirst");
                         });

// The host's own X errors go to the host's handler while the plug-in runs,
// and the host's handler is the process's again once the last instance went.
class HostErrorHandler : public EditorThreadsTest, public ::testing::WithParamInterface<const char*> {};

int gHostErrors = 0;
int countHostError(Display*, XErrorEvent*)
{
    ++gHostErrors;
    return 0;
}

TEST_P(HostErrorHandler, KeepsTheHostsErrorsAndIsTheProcessHandlerAgainAfterTheLastInstance)
{
    gHostErrors = 0;
    const XErrorHandler before = XSetErrorHandler(&countHostError);
    {
        TestHost host;
        load(host, GetParam());
        if (!IsSkipped() && !HasFatalFailure()) {
            ASSERT_TRUE(host.openEditor());
            host.idleEditor(5);
            auto* display = static_cast<Display*>(host.xDisplay());
            XMapWindow(display, 1);  // no such window: the host's own BadWindow
            XSync(display, False);
            host.closeEditor();
        }
    }
    const XErrorHandler after = XSetErrorHandler(before);
    if (IsSkipped())
        return;
    EXPECT_EQ(gHostErrors, 1) << "the host's error went elsewhere";
    EXPECT_EQ(after, &countHostError) << "the plug-in's handler stayed after the last instance";
}

INSTANTIATE_TEST_SUITE_P(EditorThreads, HostErrorHandler, ::testing::Values("orvana2.so", "orvana2-multi.so"),
                         [](const auto& info) { return std::string(deliverableName(info.param)); });

}  // namespace
