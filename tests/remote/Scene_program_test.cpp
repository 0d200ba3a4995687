// ORVNRemote's SCENE page beside a real ORVN, both started as a user starts them on the test's
// X display, in a network namespace of their own: the remote sets ORVN's OSC source count,
// draws ORVN's sources where ORVN has them, and a drag and a transform edit in the remote
// reach ORVN. ORVN's scene is read back as any OSC peer asks for it.
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/Child_process.h"
#include "app/Desktop_windows.h"
#include "orvn_math/Transform.h"
#include "orvn_osc/OSCPacketDecoder.h"
#include "orvn_osc_client/OSCReplyParser.h"
#include "orvn_scene_view/SceneEditor.h"
#include "orvn_scene_view/Scene_projection.h"
#include "orvn_scene_view/TransformEditor.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"

using namespace std::chrono_literals;
using orvn_test::Child_process;
using orvn_test::eventually;
using orvn_test::newest_window;
using orvn_test::run_command;
using orvn_test::window_geometry;

namespace scene_program_test
{
const juce::Colour page_background{0xff252525};

std::string read_file (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

// ORVN's scene as a fresh OSC peer asks for it.
std::optional<orvn::Scene> orvn_scene()
{
    juce::DatagramSocket socket;
    juce::OSCSender sender;
    if (!socket.bindToPort (0, "127.0.0.1") || !sender.connectToSocket (socket, "127.0.0.1", 1528) ||
        !sender.send (juce::OSCMessage ("/orvn/get_scene")) || socket.waitUntilReady (true, 2000) != 1)
        return std::nullopt;
    std::vector<char> buffer (65536);
    const auto size = socket.read (buffer.data(), static_cast<int> (buffer.size()), false);
    const auto element = orvn::decodeOSCPacket (buffer.data(), size);
    if (!element || !element->isMessage())
        return std::nullopt;
    return orvn::OSCReplyParser::parseScene (element->getMessage());
}

void send_to_orvn (const juce::OSCMessage& message)
{
    juce::DatagramSocket socket;
    juce::OSCSender sender;
    ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));
    ASSERT_TRUE (sender.connectToSocket (socket, "127.0.0.1", 1528));
    ASSERT_TRUE (sender.send (message));
}

const orvn::Source* channel_of (const orvn::Scene& scene, int channel)
{
    for (const auto& source : scene.sources)
        if (source.channel == channel)
            return &source;
    return nullptr;
}

std::string describe (const orvn::Scene& scene)
{
    std::ostringstream out;
    out << "osc " << scene.oscSourceCount << ", sources";
    for (const auto& source : scene.sources)
        out << " " << source.channel << ":" << source.name << "@" << source.position.x << "," << source.position.y
            << "," << source.position.z;
    return out.str();
}

class Scene_program_test : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.getFile().createDirectory()); }

    void TearDown() override
    {
        for (auto& program : programs)
            program->stop();
        if (jackd != nullptr)
            jackd->stop();
        if (HasFailure())
            for (const auto& file : home.getFile().findChildFiles (juce::File::findFiles, true, "*.log"))
                std::cout << "--- " << file.getFileName() << "\n" << read_file (file) << std::endl;
        home.getFile().deleteRecursively();
    }

    void start (const std::vector<std::string>& command,
                const std::string& name,
                const std::vector<std::string>& environment)
    {
        std::vector<std::string> changes{"HOME=" + home.getFile().getFullPathName().toStdString(),
                                         "XDG_CONFIG_HOME",
                                         "JACK_NO_START_SERVER=1",
                                         "TZ=UTC"};
        changes.insert (changes.end(), environment.begin(), environment.end());
        programs.insert (
            programs.begin(),
            std::make_unique<Child_process> (
                command, changes, home.getFile().getChildFile (name + ".log").getFullPathName().toStdString()));
    }

    // ORVN's sources live on its input channels: an audio server of the namespace's own gives
    // it some.
    void start_jack()
    {
        jackd = orvn_test::start_dummy_jack (
            jack_server, 8, 8, home.getFile().getChildFile ("jackd.log").getFullPathName().toStdString());
        ASSERT_NE (jackd, nullptr);
    }

    const std::string jack_server = "orvn_scene_test";

    juce::Image window_image (const std::string& id) const
    {
        const auto shot = home.getFile().getChildFile ("window.png");
        shot.deleteFile();
        orvn_test::save_window_image (id, shot.getFullPathName().toStdString());
        return juce::ImageFileFormat::loadFrom (shot);
    }

    // Where a point of the SCENE page lies in the window: the window's border and title bar,
    // then the tab bar on the left and the tabs' indent.
    static juce::Point<int> in_window (juce::Point<int> on_page)
    {
        return on_page + juce::Point<int> (1 + 50 + 8, 51 + 8);
    }

    void mouse (const std::string& id, juce::Point<int> at) const
    {
        run_command ({"xdotool", "mousemove", "--window", id, std::to_string (at.x), std::to_string (at.y)});
    }

    void click (const std::string& id, juce::Point<int> at) const
    {
        run_command (
            {"xdotool", "mousemove", "--window", id, std::to_string (at.x), std::to_string (at.y), "click", "1"});
    }

    static void type (const std::string& text)
    {
        run_command ({"xdotool", "key", "ctrl+a"});
        run_command ({"xdotool", "type", "--delay", "50", text});
        run_command ({"xdotool", "key", "Return"});
    }

    juce::TemporaryFile home;
    std::vector<std::unique_ptr<Child_process>> programs;
    std::unique_ptr<Child_process> jackd;
};

TEST_F (Scene_program_test, the_remote_sets_orvn_s_sources_shows_them_in_place_and_moves_and_transforms_them)
{
    const auto remote_settings = home.getFile().getChildFile (".config/ORVNRemote/ORVNRemote.settings");
    ASSERT_TRUE (remote_settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (remote_settings.replaceWithText (
        "<PROPERTIES><VALUE name=\"main_window_active_tab\" val=\"1\"/></PROPERTIES>"));

    start_jack();
    start ({ORVN_PROGRAM}, "orvn", {"JACK_DEFAULT_SERVER=" + jack_server});
    ASSERT_TRUE (eventually ([&] { return !newest_window ("^ORVN \\| ").empty(); }, 60s));
    ASSERT_TRUE (eventually ([&] { return orvn_scene().has_value(); }, 30s));
    start ({ORVN_REMOTE_PROGRAM}, "remote", {"JACK_DEFAULT_SERVER=none"});
    std::string id;
    ASSERT_TRUE (eventually ([&] { return !(id = newest_window ("^ORVN Remote$")).empty(); }, 30s));
    int width = 0, height = 0;
    // Mapped first, sized to its stored or default size a moment later.
    ASSERT_TRUE (eventually (
        [&]
        {
            // The window is made again when it takes its own title bar: found anew each time.
            id = newest_window ("^ORVN Remote$");
            const auto size = window_geometry (id);
            width = size.width;
            height = size.height;
            return width > 600 && height > 720;
        },
        20s))
        << width << " x " << height;
    run_command ({"xdotool", "windowmove", "--sync", id, "0", "0"});
    // The page: the main component less the gain fader (50), the tab bar (50) and the indent.
    const int page_width = width - 2 - 100 - 16, page_height = height - 52 - 16;
    ASSERT_GT (page_width, 300);
    ASSERT_GT (page_height, 640);

    // The count typed into the OSC SOURCES box reaches ORVN.
    ASSERT_TRUE (eventually (
        [&]
        {
            click (id, in_window ({page_width - 240 + 44, 475}));
            type ("4");
            const auto scene = orvn_scene();
            return scene && scene->oscSourceCount == 4;
        },
        20s));
    std::optional<orvn::Scene> scene;
    ASSERT_TRUE (eventually (
        [&] { return (scene = orvn_scene()) && scene->sources.size() >= 4 && channel_of (*scene, 4) != nullptr; }, 20s))
        << (scene ? describe (*scene) : "no scene");

    // Four corners, OSC y forward (up on the page seen from the top).
    const orvn::Vector corners[] = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}};
    for (int channel = 1; channel <= 4; ++channel)
    {
        const auto& c = corners[channel - 1];
        send_to_orvn (juce::OSCMessage ("/orvn/source/position", channel, c.x, c.y, c.z));
    }
    ASSERT_TRUE (eventually (
        [&]
        {
            scene = orvn_scene();
            // ORVN keeps positions quantised to 1/65535.
            const auto* last = scene ? channel_of (*scene, 4) : nullptr;
            return last != nullptr && std::abs (last->position.x - corners[3].x) < 0.001f &&
                   std::abs (last->position.y - corners[3].y) < 0.001f;
        },
        30s))
        << (scene ? describe (*scene) : "no scene");

    // Where the remote's view must draw them: a view of the page's size with the remote's
    // start camera and ORVN's transform.
    SceneEditor view (nullptr, nullptr, Scene_view_options{true});
    view.setSize (page_width, page_height);
    view.setAllowSourceEditing (true);
    const auto& t = scene->transform;
    const ::Transform transform{t.scale.x,
                                t.scale.y,
                                t.scale.z,
                                t.rotation.x,
                                t.rotation.y,
                                t.rotation.z,
                                t.translation.x,
                                t.translation.y,
                                t.translation.z};
    const auto m = view.get_mvp() * zk::math::widen (get_source_transform (transform));
    auto expected = [&] (const orvn::Vector& p)
    {
        const auto ndc = zk::math::transform_point_abs_w (m, zk::math::Vec3d (p.x, p.z, -p.y));
        return in_window (zk::scene_view::ndc_to_pixel (ndc.x, ndc.y, page_width, page_height).roundToInt());
    };
    auto drawn_at = [&] (const juce::Image& image, juce::Point<int> at)
    { return image.isValid() && image.getPixelAt (at.x, at.y) != page_background; };
    juce::Image image;
    ASSERT_TRUE (eventually (
        [&]
        {
            image = window_image (id);
            for (const auto& corner : corners)
                if (!drawn_at (image, expected (corner)))
                    return false;
            return true;
        },
        30s));
    // Between them the page is empty.
    EXPECT_FALSE (drawn_at (image, expected ({0.0f, 0.25f, 0.0f})));
    if (const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0')
        run_command ({"import", "-window", id, std::string (folder) + "/remote-scene-beside-orvn.png"});

    // A drag of the source at the front right towards the middle moves ORVN's source. The page
    // greys and takes no pointer while ORVN's scenes come late (on a loaded machine, mid-drag):
    // the drag is then made again from where the source got to.
    const auto to = expected ({0.0f, 0.0f, 0.0f});
    const auto in_the_middle = [&]
    {
        scene = orvn_scene();
        const auto* moved = scene ? channel_of (*scene, 2) : nullptr;
        return moved != nullptr && std::abs (moved->position.x) < 0.1f && std::abs (moved->position.y) < 0.1f;
    };
    orvn::Vector at = corners[1];
    for (int drag = 0; drag < 5 && !in_the_middle(); ++drag)
    {
        if (drag > 0 && scene && channel_of (*scene, 2) != nullptr)
            at = channel_of (*scene, 2)->position;
        const auto from = expected (at);
        mouse (id, from + juce::Point<int> (1, 0));
        mouse (id, from);
        run_command ({"xdotool", "mousedown", "1"});
        for (int step = 1; step <= 10; ++step)
            mouse (id, from + (to - from) * step / 10);
        run_command ({"xdotool", "mouseup", "1"});
        eventually (in_the_middle, 10s);
    }
    ASSERT_TRUE (in_the_middle()) << (scene && channel_of (*scene, 2) ? channel_of (*scene, 2)->position.x : -9.0f);

    // MOVE X of the transform call-out, placed as the page places it.
    click (id, in_window ({page_width - 240 + 95, 605}));
    juce::Component page;
    page.setSize (page_width, page_height);
    OrvnAirLookAndFeel look{juce::Colour (0xff00b8b1)};
    page.setLookAndFeel (&look);
    TransformEditor editor;
    juce::CallOutBox box (editor, {page_width - 240, 580, 190, 50}, &page);
    box.setLookAndFeel (&look);
    const auto cell = box.getPosition() + editor.getPosition() + editor.cell (6).getBounds().getCentre();
    box.setLookAndFeel (nullptr);
    page.setLookAndFeel (nullptr);
    ASSERT_TRUE (eventually (
        [&]
        {
            click (id, in_window (cell));
            type ("0.5");
            scene = orvn_scene();
            return scene && scene->transform.translation.x == 0.5f;
        },
        20s));
}
} // namespace scene_program_test
